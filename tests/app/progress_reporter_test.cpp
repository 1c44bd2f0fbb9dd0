/*
 * Checks the percentage reporter through its IProgress interface, with a callback that collects
 * the texts shown.
 */
#include "app/progress_reporter.hpp"

#include <gtest/gtest.h>

#include <QStringList>

namespace varnel {
namespace {

TEST(Progress, RangeIsFixedAndANewReporterIsUnstopped) {
  QStringList shown;
  TProgress progress([&](const QString& t) { shown << t; });
  IProgress& p = progress;
  EXPECT_EQ(p.GetMin(), 0);
  EXPECT_EQ(p.GetMax(), 100);
  EXPECT_EQ(p.GetPosition(), 0);
  EXPECT_FALSE(p.GetStop());
  // The setters are accepted and ignored. Neither they nor Refresh shows a text.
  p.SetMin(7);
  p.SetMax(50);
  p.Refresh();
  EXPECT_EQ(p.GetMin(), 0);
  EXPECT_EQ(p.GetMax(), 100);
  EXPECT_TRUE(shown.isEmpty());
}

TEST(Progress, PositionIsShownUnclampedAndStopChangesOnlyThroughSetStop) {
  QStringList shown;
  TProgress progress([&](const QString& t) { shown << t; });
  IProgress& p = progress;
  // Values outside 0 to 100 are stored and shown as given.
  for (int v : {42, 150, -5}) {
    p.SetPosition(v);
    EXPECT_EQ(p.GetPosition(), v);
  }
  EXPECT_EQ(shown, (QStringList{"42%", "150%", "-5%"}));

  p.SetStop(true);
  // A new position must not clear a requested stop.
  p.SetPosition(10);
  EXPECT_TRUE(p.GetStop());
  p.SetStop(false);
  EXPECT_FALSE(p.GetStop());
}

}  // namespace
}  // namespace varnel
