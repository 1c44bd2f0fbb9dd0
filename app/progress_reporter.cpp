/*
 * Stores each position and shows it as text; an empty sink is skipped, since calling it would
 * throw.
 */
#include "app/progress_reporter.hpp"

namespace varnel {

void TProgress::SetPosition(int32_t Value) {
  FPosition = Value;
  if (FShowText) FShowText(QString::number(Value) + QStringLiteral("%"));
}

}  // namespace varnel
