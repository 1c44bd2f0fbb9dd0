/*
 * Drives the main window through its buttons, menu actions and handlers, then reads the outcome
 * from the picture's pixels, the status text and the point and edge lists. FormTest opens a new
 * window for each of its tests, fixes the paint box at 862 x 521 and records the status texts; the
 * expected pixel positions and scales depend on that size. Most tests first generate the demo
 * cloud or load points, because the triangulate and outline commands need them. OpenTest adds a
 * temporary folder and helpers for opening files. Point and edge numbers count from 1 throughout.
 */
#include "app/varnel_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringList>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "formats/point_input.hpp"
#include "tests/formats/las_bytes.hpp"
#include "tests/tools/temp_folder.hpp"

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// QString and QSize live in the global namespace, and GoogleTest finds PrintTo by the namespace of
// its argument. Moved into varnel, these overloads would no longer be picked up.
void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << " x " << size.height(); }

namespace varnel {
namespace {

// Russian for "Edges = ". The edge count follows directly after the space.
const QString kEdgesPrefix = QStringLiteral("Ребер = ");

class FormTest : public testing::Test {
 protected:
  // The order matters: the window is exposed before its box is resized, and the signal is
  // connected last, so texts starts empty with nothing from the opening. A fatal failure in here
  // keeps the test body from running.
  void SetUp() override {
    form = std::make_unique<TVarnel_Form>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    SetBox(862, 521);
    QObject::connect(form.get(), &TVarnel_Form::StatusTextChanged,
                     [this](const QString& t) { texts << t; });
  }

  // Fixes the paint box at w x h, as the designed window has it.
  void SetBox(int w, int h) {
    form->PaintBox1->setFixedSize(w, h);
    // The layout applies the new size through events, so this waits up to five times 10 ms for it.
    // The events processed afterwards let the resize finish its drawing before a test looks at the
    // picture.
    for (int i = 0; i < 5 && form->PaintBox1->size() != QSize(w, h); ++i) QTest::qWait(10);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->PaintBox1->size(), QSize(w, h));
  }

  // Refers to the live picture. A test that compares before and after must take a QImage copy,
  // which keeps the old pixels when the form draws again.
  const QImage& Image() const { return form->PaintBox1->Image(); }
  QRgb Px(int x, int y) const { return Image().pixel(x, y) & 0xffffffu; }
  QRgb Px(QPoint p) const { return Px(p.x(), p.y()); }
  int CountColour(QRgb colour) const {
    int n = 0;
    for (int y = 0; y < Image().height(); ++y)
      for (int x = 0; x < Image().width(); ++x) n += Px(x, y) == colour;
    return n;
  }
  // The point number is the index into Items, so valid numbers run from 1 to Count.
  const TTriPoint& Point(int i) const {
    return form->Triangle->GetPoints().Items[static_cast<size_t>(i)];
  }
  // Uses the form's own mapping, so the expected pixel moves with the box size and the cloud's
  // extent. Take it again after either changes.
  QPoint PixelOf(int i) const { return form->MapPoint(Point(i).X, Point(i).Y); }
  // No point drawn after point i (other than `except`) lands near enough to
  // paint over its square.
  bool Isolated(int i, int except = 0) const {
    const QPoint p = PixelOf(i);
    // Later points are painted over earlier ones, so only higher numbers can spoil the square of
    // point i. The default 0 for `except` matches no point.
    for (int j = i + 1; j <= form->Triangle->GetPoints().Count; ++j) {
      if (j == except) continue;
      const QPoint q = PixelOf(j);
      // A square reaches at most 3 pixels from its centre, so two of them can touch only while
      // their centres are within 6 pixels on both axes.
      if (std::abs(q.x() - p.x()) <= 6 && std::abs(q.y() - p.y()) <= 6) return false;
    }
    return true;
  }
  int32_t EdgeCount() const {
    TTriEdgeList edges;
    form->Triangle->GetEdges(edges);
    // The whole list length, with no look at FromPoint, unlike ConstraintEdgeCount below.
    return edges.Count;
  }
  int ExcludedCount() const {
    int n = 0;
    // Num is 0 for a point the triangulation left out.
    for (int i = 1; i <= form->Triangle->GetPoints().Count; ++i) n += Point(i).Num == 0;
    return n;
  }

  std::unique_ptr<TVarnel_Form> form;
  // Status texts in the order they were shown. Tests clear the list just before the command they
  // watch.
  QStringList texts;
};

// The window as it opens, without the fixture's fixed box: the paint box is
// the designed 862 x 521, so the demo cloud gets the designed scale.
TEST(FormOpening, ThePaintBoxStartsAtTheDesignedSize) {
  TVarnel_Form form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  EXPECT_EQ(form.PaintBox1->size(), QSize(862, 521));
  EXPECT_EQ(form.Panel1->width(), 862);
  form.SpeedButton1Click();
  // The scale is in plot units per pixel: the cloud is 499 wide and the box has 862 - 2 * 5 = 852
  // columns between its margins. The test makes the same division, so the doubles can be compared
  // exactly.
  EXPECT_EQ(form.ViewScale, 499.0 / 852);
}

TEST_F(FormTest, LayoutCaptionsAndMenu) {
  EXPECT_EQ(form->windowTitle(), "Varnel");
  EXPECT_EQ(form->Panel1->height(), 41);
  struct Button {
    QToolButton* button;
    QRect place;
    const char* caption;
  };
  // Places are relative to Panel1, the parent checked below. The trailing space in the first
  // caption is part of the expected text.
  const Button buttons[] = {
      {form->SpeedButton1, QRect(8, 8, 89, 22), "Генерировать "},
      {form->SpeedButton2, QRect(104, 8, 97, 22), "Триангуляция"},
      {form->SpeedButton3, QRect(216, 8, 105, 22), "Оболочка"},
  };
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->geometry(), b.place) << b.caption;
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.button->parentWidget(), form->Panel1);
    // The caption fits inside the button's frame, not clipped at its sides.
    const int frame =
        b.button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b.button);
    EXPECT_LE(b.button->fontMetrics().horizontalAdvance(b.button->text()),
              b.place.width() - 2 * frame)
        << b.caption;
  }
  EXPECT_EQ(form->File1->title(), "File");
  EXPECT_EQ(form->Exit1->text(), "Exit");
  EXPECT_EQ(form->About1->text(), "About");
  EXPECT_EQ(form->StatusText(), "");
}

TEST_F(FormTest, GenerateShowsTheSeedAndRedSquaresFittedToTheBox) {
  // click() goes through the button and so covers its connection too. Other tests call the handler
  // directly.
  form->SpeedButton1->click();
  EXPECT_EQ(form->StatusText(), "12345");
  ASSERT_EQ(form->Triangle->GetPoints().Count, 1000);
  EXPECT_EQ(Point(1).X, 192);
  EXPECT_EQ(Point(1).Y, 86);
  EXPECT_EQ(Point(1000).X, 430);
  EXPECT_EQ(Point(1000).Y, 194);
  EXPECT_EQ(form->ViewScaleX, 499.0 / 852);
  EXPECT_EQ(form->ViewScaleY, 299.0 / 511);
  // The larger of the two scales is used for both axes: 499 / 852 is about 0.5857 and 299 / 511
  // about 0.5851. The smaller one would push the wider axis past its margin.
  EXPECT_EQ(form->ViewScale, 499.0 / 852);
  EXPECT_EQ(form->ViewMarginX, 5);
  EXPECT_EQ(form->ViewMarginY, 5);
  EXPECT_EQ(Image().size(), QSize(862, 521));

  // Point 1 maps to (333, 152): a red ring over columns 331..334, rows
  // 150..153, white inside.
  ASSERT_EQ(PixelOf(1), QPoint(333, 152));
  // A later point close by could paint over the pixels read below, so the fixed position is only
  // usable while nothing is near it.
  ASSERT_TRUE(Isolated(1));
  for (QPoint ring :
       {QPoint(331, 150), QPoint(334, 150), QPoint(331, 153), QPoint(334, 153), QPoint(333, 150)})
    EXPECT_EQ(Px(ring), clRed) << ring.x() << "," << ring.y();
  for (QPoint inside : {QPoint(332, 151), QPoint(333, 152)}) EXPECT_EQ(Px(inside), clWhite);
  // Columns 330 and 335 are the first ones outside the ring on either side.
  EXPECT_EQ(Px(330, 152), clWhite);
  EXPECT_EQ(Px(335, 152), clWhite);

  // The least y lies on the top margin, row 5; larger y lies lower.
  int isolatedTop = 0;
  for (int i = 1; i <= 1000; ++i) {
    // Several points can share the least y, so all of them are looked at. An exact comparison
    // works because ViewMinY is one of these values.
    if (Point(i).Y != form->ViewMinY) continue;
    EXPECT_EQ(PixelOf(i).y(), 5) << i;
    if (Isolated(i)) {
      ++isolatedTop;
      // The square starts two rows above its centre: 5 - 2 = 3, and row 2 is background.
      EXPECT_EQ(Px(PixelOf(i).x(), 3), clRed) << i;
      EXPECT_EQ(Px(PixelOf(i).x(), 2), clWhite) << i;
    }
  }
  // Without this the pixel checks above could be skipped for all points and the test would still
  // pass.
  EXPECT_GT(isolatedTop, 0);
  EXPECT_GT(PixelOf(1).y(), 5);

  // The first redraw's border takes the initial black pen; nothing is blue.
  EXPECT_EQ(Px(0, 0), clBlack);
  EXPECT_EQ(Px(861, 520), clBlack);
  EXPECT_EQ(CountColour(clBlue), 0);
  // Two full rows of 862 and two columns of 521 - 2 = 519. The exact sum also shows that no point
  // is drawn black yet.
  EXPECT_EQ(CountColour(clBlack), 2 * 862 + 2 * 519);
}

TEST_F(FormTest, TheBorderKeepsThePenTheLastDrawingLeft) {
  form->SpeedButton1Click();
  // A fresh window starts with the black pen. The colour is canvas state that outlasts a redraw,
  // which the second click brings out.
  ASSERT_EQ(Px(0, 0), clBlack);
  // The last thing drawn was a red square, so the next border is red.
  form->SpeedButton1Click();
  EXPECT_EQ(Px(0, 0), clRed);
  EXPECT_EQ(Px(861, 520), clRed);
}

TEST_F(FormTest, TriangulateDrawsEdgesCountsThemAndReportsProgress) {
  form->SpeedButton1Click();
  // Drops the seed text of Generate, so the first entry is the run's first percentage.
  texts.clear();
  form->SpeedButton2->click();
  const int32_t edges = EdgeCount();
  ASSERT_GT(edges, 1000);
  EXPECT_EQ(form->StatusText(), kEdgesPrefix + QString::number(edges));

  // Every text during the run is a percentage, the first ones 3, 6, 10, 13;
  // the redraw writes the count last.
  ASSERT_GE(texts.size(), 5);
  EXPECT_EQ(texts.mid(0, 4), (QStringList{"3%", "6%", "10%", "13%"}));
  // Stops one short of the end, because the last text is the edge count.
  for (int i = 0; i + 1 < texts.size(); ++i)
    EXPECT_TRUE(texts[i].endsWith('%')) << texts[i].toStdString();
  EXPECT_EQ(texts.last(), kEdgesPrefix + QString::number(edges));

  // The lower-numbered point of each doubled position is excluded: a black
  // square of half-size 3 under its partner's red one.
  struct Pair {
    int excluded, partner;
  };
  // These pairs belong to the fixed demo cloud. In each the partner has the higher number, so its
  // red square is painted after the black one.
  for (const Pair& pair : {Pair{164, 897}, Pair{591, 861}, Pair{757, 871}, Pair{847, 856}}) {
    EXPECT_EQ(Point(pair.excluded).Num, 0) << pair.excluded;
    EXPECT_NE(Point(pair.partner).Num, 0) << pair.partner;
    const QPoint p = PixelOf(pair.excluded);
    ASSERT_EQ(p, PixelOf(pair.partner));
    // The excluded point may have its partner on top but nothing else, and the partner nothing at
    // all. Pairs with another point close by skip the pixel checks, though their numbering is
    // still checked.
    if (!Isolated(pair.excluded, pair.partner) || !Isolated(pair.partner)) continue;
    // Black ring: columns px-3 and px+2, rows py-3 and py+2.
    for (QPoint ring : {p + QPoint(-3, 0), p + QPoint(2, 0), p + QPoint(0, -3), p + QPoint(0, 2)})
      EXPECT_EQ(Px(ring), clBlack) << pair.excluded;
    // The partner's red ring inside it.
    for (QPoint ring : {p + QPoint(-2, 0), p + QPoint(1, 0), p + QPoint(0, -2), p + QPoint(0, 1)})
      EXPECT_EQ(Px(ring), clRed) << pair.partner;
    // The centre lies inside both squares, so it shows the white fill.
    EXPECT_EQ(Px(p), clWhite);
  }
  // The four pairs above account for all the points left out.
  EXPECT_EQ(ExcludedCount(), 4);
  EXPECT_GT(CountColour(clBlue), 5000);
}

TEST_F(FormTest, ASecondTriangulateAddsNoEdgesAndExcludesNearlyEveryPoint) {
  form->SpeedButton1Click();
  form->SpeedButton2Click();
  const int32_t edges = EdgeCount();
  const int blackBefore = CountColour(clBlack);
  // This run starts from the points and edges the first one left, with nothing cleared in between.
  form->SpeedButton2Click();
  EXPECT_EQ(EdgeCount(), edges);
  EXPECT_EQ(form->StatusText(), kEdgesPrefix + QString::number(edges));
  // At least 950 of the 1000 points end with Num 0. They are drawn as black squares, which is why
  // the black pixels grow more than fivefold.
  EXPECT_GE(ExcludedCount(), 950);
  EXPECT_GT(CountColour(clBlack), 5 * blackBefore);
}

TEST_F(FormTest, CommandsOnAnEmptyWindowDrawNothing) {
  const QImage before = Image();
  // Both buttons are pressed before any point exists, so triangulation, outline and redraw alike
  // meet an empty list.
  form->SpeedButton2->click();
  form->SpeedButton3->click();
  form->Redraw();
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(form->StatusText(), "");
  // No text may appear even for a moment, which the final status alone would not reveal.
  EXPECT_TRUE(texts.isEmpty());
  EXPECT_EQ(EdgeCount(), 0);
}

TEST_F(FormTest, RedrawWithoutPointsLeavesThePicture) {
  form->SpeedButton1Click();
  form->SpeedButton2Click();
  const QImage before = Image();
  const QString status = form->StatusText();
  // Only the points go. The redraw then finds nothing to fit and must return before it clears the
  // picture or writes a status.
  form->Triangle->ClearPoints();
  form->Redraw();
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(form->StatusText(), status);
}

TEST_F(FormTest, EdgesNamingPointsThatAreGoneAreSkipped) {
  form->SpeedButton1Click();
  form->SpeedButton2Click();
  const int32_t edges = EdgeCount();
  // New points without clearing the edges: most edges name points past the
  // count now.
  form->Triangle->ClearPoints();
  // Three points now stand where 1000 were, so an old edge can be drawn only if both of its
  // numbers are 3 or less.
  ASSERT_TRUE(form->Triangle->AddPoint(0, 0, 0));
  ASSERT_TRUE(form->Triangle->AddPoint(100, 0, 0));
  ASSERT_TRUE(form->Triangle->AddPoint(0, 100, 0));
  ASSERT_EQ(EdgeCount(), edges);
  form->Redraw();
  // The status gives the length of the whole list, with the skipped edges counted in.
  EXPECT_EQ(form->StatusText(), kEdgesPrefix + QString::number(edges));
  // Whatever blue there is joins the three points, inside their box.
  const QPoint a = PixelOf(1), b = PixelOf(2), c = PixelOf(3);
  // The three points are the corners of a right triangle, so the rectangles over its two short
  // sides together cover it. normalized() allows for corners given in either order, and one pixel
  // is added around for the line itself.
  const QRect box = QRect(a, b).united(QRect(a, c)).normalized().adjusted(-1, -1, 1, 1);
  for (int y = 0; y < Image().height(); ++y) {
    for (int x = 0; x < Image().width(); ++x) {
      if (Px(x, y) == clBlue) {
        // Fatal, so the first stray pixel ends the test instead of filling the log.
        ASSERT_TRUE(box.contains(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(FormTest, OutlineAfterGenerateIsAClosedBlueChainWithBlackMarks) {
  form->SpeedButton1Click();
  form->SpeedButton3->click();
  const TIntCont& outline = *form->OutlineIndices;
  // The chain repeats its first point at the end, so a triangle would take four entries. Five
  // means at least four corners.
  ASSERT_GE(outline.Count(), 5);
  EXPECT_EQ(outline.Get(1), outline.Get(outline.Count()));
  EXPECT_EQ(form->OutlinePoints->Count(), 1000);
  // Outline writes no status of its own, so the seed from Generate stays.
  EXPECT_EQ(form->StatusText(), "12345");
  // Each vertex mark covers its pixel and the three up and to the left.
  for (int k = 1; k <= outline.Count(); ++k) {
    // Entries are point numbers counted from 1, as PixelOf expects.
    const QPoint p = PixelOf(outline.Get(k));
    for (QPoint q : {p, p + QPoint(-1, -1), p + QPoint(-1, 0), p + QPoint(0, -1)})
      EXPECT_EQ(Px(q), clBlack) << k;
  }
  // Blue comes from the outline alone here.
  EXPECT_GT(CountColour(clBlue), 500);

  // A new Generate keeps the outline and draws it again.
  const int32_t count = outline.Count();
  // The cloud comes from the same seed again, so the kept numbers still name the same places.
  form->SpeedButton1Click();
  EXPECT_EQ(form->OutlineIndices->Count(), count);
  EXPECT_EQ(Px(PixelOf(outline.Get(1))), clBlack);
  EXPECT_GT(CountColour(clBlue), 500);
}

TEST_F(FormTest, TriangulatingPointsOnOneLineSaysSo) {
  // Along an axis and slanted: one answer. A cloud off the line counts edges.
  struct Case {
    double dx, dy;
    bool oneLine;
  };
  // The steps are exact in binary, so the slanted points lie on their line without rounding error.
  // The last case bends because one of its points is moved.
  const Case cases[] = {{1, 0, true}, {0, 1, true}, {3, 1.5, true}, {3, 1.25, false}};
  for (const Case& k : cases) {
    // Clearing the points leaves the edges, so both lists are emptied. Edges from the case before
    // would otherwise stay in the count.
    form->Triangle->ClearPoints();
    form->Triangle->ClearEdges();
    for (int i = 0; i < 12; ++i) {
      // For the last case, point i = 5 goes from (55, 36.25) to (55, 43.25), enough to give the
      // cloud some area.
      const double wobble = (!k.oneLine && i == 5) ? 7 : 0;
      ASSERT_TRUE(form->Triangle->AddPoint(40 + i * k.dx, 30 + i * k.dy + wobble, 0));
    }
    form->SpeedButton2Click();
    if (k.oneLine) {
      EXPECT_EQ(form->StatusText(), "all points lie on one line: no triangle")
          << k.dx << " " << k.dy;
    } else {
      EXPECT_TRUE(form->StatusText().startsWith(kEdgesPrefix)) << form->StatusText().toStdString();
    }
  }
}

TEST_F(FormTest, OutlineThatCannotBeTracedDrawsNothing) {
  struct Case {
    const char* name;
    int points;
    double dx, dy;
  };
  // Two points are too few for an outline. Twelve on a vertical line are enough in number but
  // enclose no area.
  const Case cases[] = {{"two points", 2, 10, 7}, {"vertical line", 12, 0, 5}};
  for (const Case& k : cases) {
    // Starts from a drawn outline, so there is an old chain that could wrongly show up again.
    form->SpeedButton1Click();
    form->SpeedButton3Click();
    ASSERT_GT(form->OutlineIndices->Count(), 0);
    form->Triangle->ClearPoints();
    for (int i = 0; i < k.points; ++i)
      ASSERT_TRUE(form->Triangle->AddPoint(40 + i * k.dx, 30 + i * k.dy, 0));
    // Taken after the points are swapped but before the command, as changing the list draws
    // nothing by itself.
    const QImage before = Image();
    texts.clear();
    form->SpeedButton3Click();
    EXPECT_EQ(Image(), before) << k.name;
    EXPECT_TRUE(texts.isEmpty()) << k.name;
    // With fewer than three points the test makes no demand on the old chain.
    if (k.points >= 3) {
      // The old chain named points of the old cloud: it is not drawn over
      // the new one.
      EXPECT_EQ(form->OutlineIndices->Count(), 0) << k.name;
    }
  }
}

TEST_F(FormTest, OutlineEntriesOutsideThePointListAreSkipped) {
  form->Triangle->ClearPoints();
  const TPointXY pts[3] = {{0, 0}, {200, 0}, {0, 100}};
  for (const TPointXY& p : pts) {
    ASSERT_TRUE(form->Triangle->AddPoint(p.X, p.Y, 0));
    form->OutlinePoints->Add(p);
  }
  // The neighbouring pairs are (0, 2), (2, 99999), (99999, -1) and (-1, 1), and each has one end
  // outside 1 to 3.
  for (int id : {0, 2, 99999, -1, 1}) form->OutlineIndices->Add(id);
  form->Redraw();
  // No segment has two valid ends; marks only at points 2 and 1.
  EXPECT_EQ(CountColour(clBlue), 0);
  // One pixel up and left of a point is inside its red square, where the fill is white. Black
  // there can come only from an outline mark, and point 3, which the chain does not name, keeps
  // its white.
  EXPECT_EQ(Px(PixelOf(1) + QPoint(-1, -1)), clBlack);
  EXPECT_EQ(Px(PixelOf(2) + QPoint(-1, -1)), clBlack);
  EXPECT_EQ(Px(PixelOf(3) + QPoint(-1, -1)), clWhite);
}

TEST_F(FormTest, DegenerateBoxOrCloudSkipsTheDrawing) {
  // A box with no room between its margins: Generate draws nothing.
  for (QSize box : {QSize(10, 300), QSize(300, 10), QSize(3, 3)}) {
    SetBox(box.width(), box.height());
    form->SpeedButton1Click();
    // The cloud is still generated and its seed shown. Only the drawing is skipped.
    EXPECT_EQ(form->StatusText(), "12345");
    EXPECT_EQ(CountColour(clRed), 0) << box.width() << "x" << box.height();
    // No white either: the background is not filled.
    EXPECT_EQ(CountColour(clWhite), 0) << box.width() << "x" << box.height();
    EXPECT_EQ(form->ViewScale, 0);
  }
  // All points at one place: the scale is 0 and the picture stays.
  SetBox(862, 521);
  form->SpeedButton1Click();
  ASSERT_GT(CountColour(clRed), 0);
  const QImage before = Image();
  form->Triangle->ClearPoints();
  // The points differ in Z alone, so the extent is 0 in both x and y.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(form->Triangle->AddPoint(7, 7, i));
  texts.clear();
  form->Redraw();
  EXPECT_EQ(Image(), before);
  EXPECT_TRUE(texts.isEmpty());
  EXPECT_EQ(form->ViewScale, 0);
}

TEST_F(FormTest, AResizedBoxIsRedrawnAtItsNewSize) {
  form->SpeedButton1Click();
  // No command follows. The resize by itself must bring the redraw.
  SetBox(600, 400);
  EXPECT_EQ(Image().size(), QSize(600, 400));
  // 600 - 2 * 5 = 590 columns. The x scale, about 0.846, is still the larger one, as y needs only
  // 299 / 390, about 0.767.
  EXPECT_EQ(form->ViewScale, 499.0 / 590);
  EXPECT_GT(CountColour(clRed), 1000);
  EXPECT_EQ(Px(599, 399), clRed) << "the border takes the pen of the last square";
}

TEST_F(FormTest, StatusTextSurvivesMenuStatusTips) {
  form->SpeedButton1Click();
  form->Exit1->hover();
  form->About1->hover();
  QStatusTipEvent tip(QStringLiteral("Leave the program"));
  // QMainWindow passes a status tip to its status bar, where a temporary message hides ordinary
  // widgets. The label must stay visible through the tip and the empty one that follows.
  QCoreApplication::sendEvent(form.get(), &tip);
  QStatusTipEvent empty{QString()};
  QCoreApplication::sendEvent(form.get(), &empty);
  EXPECT_EQ(form->StatusText(), "12345");
  EXPECT_TRUE(form->StatusText1->isVisible());
}

TEST_F(FormTest, CommandsAndCloseDuringARunWaitForTheRun) {
  // What an undisturbed run shows, for comparison.
  TVarnel_Form quiet;
  quiet.SpeedButton1Click();
  QStringList quietTexts;
  QObject::connect(&quiet, &TVarnel_Form::StatusTextChanged,
                   [&](const QString& t) { quietTexts << t; });
  // Both windows triangulate the same seeded cloud, so edge count and texts can be compared one to
  // one.
  quiet.SpeedButton2Click();
  TTriEdgeList quietEdges;
  quiet.Triangle->GetEdges(quietEdges);

  form->SpeedButton1Click();
  texts.clear();
  // Several defaults are the failing answers, such as enabled buttons and an opened file, so a
  // value the timer never filled in fails its check.
  struct Seen {
    bool ran = false, busy = false, anyButtonEnabled = true, menuEnabled = true;
    bool visibleAfterClose = false, closePending = false, modal = false, opened = true;
  } seen;
  // Queued before the run starts, so it fires inside the run at the first moment events are let
  // through. Everything in it happens while the triangulation is still on the stack.
  QTimer::singleShot(0, form.get(), [&] {
    seen.ran = true;
    seen.busy = form->IsBusy();
    seen.anyButtonEnabled = form->SpeedButton1->isEnabled() || form->SpeedButton2->isEnabled() ||
                            form->SpeedButton3->isEnabled();
    seen.menuEnabled = form->MainMenu1->isEnabled();
    // A modal box here would stop the run: close any that appears.
    QTimer::singleShot(200, form.get(), [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        seen.modal = true;
        box->close();
      }
    });
    // The mouse clicks meet disabled buttons. The direct handler calls after them get past that
    // state, so the handlers must turn the request down themselves while busy.
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    form->SpeedButton1Click();
    form->SpeedButton2Click();
    form->SpeedButton3Click();
    form->About1Click();
    form->Open1->trigger();  // its dialog is modal too
    // Needs no dialog, so the busy check inside OpenFile is what has to refuse it.
    seen.opened = form->OpenFile(
        QString::fromStdString(std::string(VARNEL_CONSTRAINT_FIXTURES) + "/one_side_square.txt"));
    // Two requests to close, one through the menu and one through the window. Both must leave the
    // window visible and only mark the close as pending.
    form->Exit1->trigger();
    form->close();
    seen.visibleAfterClose = form->isVisible();
    seen.closePending = form->ClosePending();
  });
  // Returns after the run has ended and the pending close has been carried out, so the checks
  // below see the final state.
  form->SpeedButton2->click();

  ASSERT_TRUE(seen.ran) << "the run never let events through";
  EXPECT_TRUE(seen.busy);
  EXPECT_FALSE(seen.anyButtonEnabled);
  EXPECT_FALSE(seen.menuEnabled);
  EXPECT_FALSE(seen.modal);
  EXPECT_FALSE(seen.opened) << "a file replaced the cloud during the run";
  EXPECT_TRUE(seen.visibleAfterClose) << "the close waits for the run";
  EXPECT_TRUE(seen.closePending);
  // Carried out once the run returned.
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ClosePending());
  EXPECT_FALSE(form->IsBusy());
  EXPECT_TRUE(form->SpeedButton1->isEnabled());
  EXPECT_TRUE(form->MainMenu1->isEnabled());

  // The run went on undisturbed.
  EXPECT_EQ(form->Triangle->GetPoints().Count, 1000);
  EXPECT_EQ(EdgeCount(), quietEdges.Count);
  // The same percentages in the same order, with no text added by the refused commands.
  EXPECT_EQ(texts, quietTexts);
  // The outline requested during the run was dropped, not kept for later.
  EXPECT_EQ(form->OutlineIndices->Count(), 0);
}

TEST_F(FormTest, AboutNamesTheProgramAndExitCloses) {
  QString text;
  // The trigger below does not return while the About box is open, so a timer has to close it. It
  // looks again every 20 ms, up to 100 times, about two seconds in all.
  std::function<void(int)> closeBox = [&](int triesLeft) {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    } else if (triesLeft > 0) {
      // triesLeft is copied because the parameter is gone by the time the timer fires. closeBox is
      // held by reference and outlives the wait.
      QTimer::singleShot(20, form.get(), [&, triesLeft] { closeBox(triesLeft - 1); });
    }
  };
  QTimer::singleShot(0, form.get(), [&] { closeBox(100); });
  form->About1->trigger();
  EXPECT_TRUE(text.contains("Varnel")) << text.toStdString();

  form->Exit1->trigger();
  EXPECT_FALSE(form->isVisible());
}

// --- File > Open ---

class OpenTest : public FormTest {
 protected:
  QString Write(const std::string& Name, const std::string& Text) const {
    const std::filesystem::path path = folder.Path() / Name;
    // Binary mode keeps line ends and LAS bytes as they are. The temporary stream closes at the
    // end of the statement, so the file is complete before its path is handed out.
    std::ofstream(path, std::ios::binary) << Text;
    return QString::fromStdString(path.string());
  }
  static QString Fixture(const char* Name) {
    return QString::fromStdString(std::string(VARNEL_CONSTRAINT_FIXTURES) + "/" + Name + ".txt");
  }
  int32_t ConstraintEdgeCount() const {
    TTriEdgeList edges;
    form->Triangle->GetEdges(edges);
    int32_t n = 0;
    for (int32_t i = 1; i <= edges.Count; ++i) {
      const TTriEdge& e = edges.Items[i];
      // Adds 1 for a live edge that belongs to a constraint. Entries with FromPoint below 1 are
      // not live, and Poly is 0 on free edges.
      n += e.FromPoint > 0 && e.Poly != 0;
    }
    return n;
  }
  // Returns through references because ASSERT_TRUE needs a function returning void.
  void Params(int32_t& PointsPerCell, bool& EqualHeight) const {
    int32_t margin = 0;
    bool clip = false;
    bool resolve = false;
    ASSERT_TRUE(form->Triangle->GetParams(PointsPerCell, margin, EqualHeight, clip, resolve));
  }
  // The message box a refused file opens (window-modal, no event loop of
  // its own); closed here.
  QString TakeMessage() {
    // Lets the box appear first, as opening it does not block.
    QCoreApplication::processEvents();
    QString text;
    for (QMessageBox* box : form->findChildren<QMessageBox*>()) {
      // Boxes closed earlier can still be children of the form, so only a visible one counts.
      if (!box->isVisible()) continue;
      text = box->text() + '\n' + box->informativeText();
      box->close();
    }
    QCoreApplication::processEvents();
    return text;
  }

  const cli::TTempFolder folder;
};

// A 6 x 5 lattice, jittered, far from the demo box: the drawing must follow
// the file's extent.
std::string LatticeText() {
  std::string text = "# lattice\n";
  for (int i = 0; i < 30; ++i) {
    // The jitter is 0 to 4 in x and 0 to 3 in y, so rows and columns are not straight. Point 17
    // has the largest x, 1000 + 100 + 4 = 1104, and point 25 the largest y, -500 + 80 + 3 = -417,
    // counting i from 0.
    const double x = 1000 + 20 * (i % 6) + (i * 7 % 5);
    const double y = -500 + 20 * (i / 6) + (i * 3 % 4);
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(i) + "\n";
  }
  return text;
}

TEST_F(OpenTest, APointsFileReplacesTheCloudAndEveryCommandWorksOnIt) {
  form->SpeedButton1Click();
  form->SpeedButton3Click();
  ASSERT_GT(form->OutlineIndices->Count(), 0);

  // The same lattice as text and as LAS (millimetre steps).
  std::vector<formats::testing::TLasRecord> records;
  const std::string text = LatticeText();
  {
    std::vector<formats::TInputPoint> parsed;
    std::string error;
    // The LAS records are built from the parsed text, so both files hold the same points.
    ASSERT_TRUE(formats::ParsePointText(text, "lattice", parsed, error)) << error;
    for (const formats::TInputPoint& p : parsed)
      records.push_back({static_cast<int32_t>(std::lround(p.X * 1000)),
                         static_cast<int32_t>(std::lround(p.Y * 1000)),
                         static_cast<int32_t>(std::lround(p.Z * 1000))});
  }
  const std::vector<uint8_t> las = formats::testing::LasBytes({}, records);
  // The string for the LAS file is built from a range, so zero bytes inside the data do not cut it
  // short.
  const QString files[] = {Write("lattice.xyz", text),
                           Write("lattice.las", std::string(las.begin(), las.end()))};
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(form->OpenFile(file)) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), QFileInfo(file).fileName());
    EXPECT_EQ(form->SourceFile(), file);
    ASSERT_EQ(form->Triangle->GetPoints().Count, 30);
    // Opening drops the edges as well. Left in place, they would join points of the old cloud.
    EXPECT_EQ(EdgeCount(), 0);
    EXPECT_EQ(form->OutlineIndices->Count(), 0);  // the old outline named demo points
    // The view takes its limits from the file's extent, with nothing left of the demo range that
    // starts at 0.
    EXPECT_EQ(form->ViewMinX, 1000);
    EXPECT_EQ(form->ViewMinY, -500);
    EXPECT_EQ(form->ViewMaxX, 1104);
    EXPECT_EQ(form->ViewMaxY, -417);
    EXPECT_EQ(Px(PixelOf(1) + QPoint(-2, 0)), clRed);  // the left side of its square

    form->SpeedButton2Click();
    const int32_t edges = EdgeCount();
    // 30 points in general position: at least 2n - 3 edges.
    EXPECT_GE(edges, 57);
    EXPECT_EQ(form->StatusText(), kEdgesPrefix + QString::number(edges));
    EXPECT_GT(CountColour(clBlue), 500);

    form->SpeedButton3Click();
    const int32_t n = form->OutlineIndices->Count();
    ASSERT_GE(n, 5);
    EXPECT_EQ(form->OutlineIndices->Get(1), form->OutlineIndices->Get(n));
  }

  form->SpeedButton1Click();
  EXPECT_EQ(form->StatusText(), "12345");
  // A generated cloud has no source file, so the name of the last one opened is cleared.
  EXPECT_TRUE(form->SourceFile().isEmpty());
  EXPECT_EQ(form->Triangle->GetPoints().Count, 1000);
  EXPECT_EQ(form->ViewMinX, 0);
}

TEST_F(OpenTest, AConstraintSetBringsItsLinesBoundaryAndRunParameters) {
  ASSERT_TRUE(form->OpenFile(Fixture("boundary_square_hole"))) << form->StatusText().toStdString();
  EXPECT_EQ(form->StatusText(), "boundary_square_hole.txt");
  EXPECT_EQ(form->Triangle->ConstraintPolygonCount(), 2);  // the boundary's rings
  // Before the run the rings are drawn as the constraint edges they become.
  const int redBefore = CountColour(clRed);
  // The middle of the side along y = 0, away from its corners, so the red comes from the line and
  // not from a point's square.
  EXPECT_EQ(Px(form->MapPoint(50, 0)), clRed);

  form->SpeedButton2Click();
  const int32_t edges = EdgeCount();
  EXPECT_EQ(form->StatusText(), kEdgesPrefix + QString::number(edges));
  // Two rings of four sides give at least eight constraint edges, and more if points split a side.
  EXPECT_GE(ConstraintEdgeCount(), 8);
  EXPECT_GE(CountColour(clRed), redBefore / 2);
  // The boundary pass ran: no live edge crosses the hole's inside.
  TTriEdgeList list;
  form->Triangle->GetEdges(list);
  const TTriPointList& points = form->Triangle->GetPoints();
  for (int32_t i = 1; i <= list.Count; ++i) {
    const TTriEdge& e = list.Items[i];
    // Entries that are not live have no valid end points, so they are passed over before Items is
    // indexed.
    if (e.FromPoint < 1) continue;
    const TTriPoint& a = points.Items[static_cast<size_t>(e.FromPoint)];
    const TTriPoint& b = points.Items[static_cast<size_t>(e.ToPoint)];
    const double mx = (a.X + b.X) / 2;
    const double my = (a.Y + b.Y) / 2;
    // The comparisons are strict, so the hole's own sides, whose midpoints lie on 40 or 60, are
    // allowed.
    EXPECT_FALSE(mx > 40 && mx < 60 && my > 40 && my < 60) << "edge " << i;
  }
  form->SpeedButton3Click();
  EXPECT_GE(form->OutlineIndices->Count(), 5);

  // The parameters a set names are the run's; a generated cloud runs on the
  // window's own again.
  struct TCase {
    const char* Fixture;
    int32_t PointsPerCell;
    bool EqualHeight;
  };
  // The order matters: each file after the first expects at least one value unlike the file before
  // it, so a parameter carried over would show. The entry without a name stands for Generate.
  for (const TCase& c :
       {TCase{"equal_height_encloses_free", 20, true}, TCase{"refused_leaves_hole", 1, false},
        TCase{"contour_valley", 20, false}, TCase{nullptr, 20, false}}) {
    SCOPED_TRACE(c.Fixture ? c.Fixture : "generated");
    if (c.Fixture != nullptr) {
      ASSERT_TRUE(form->OpenFile(Fixture(c.Fixture))) << form->StatusText().toStdString();
    } else {
      form->SpeedButton1Click();
    }
    form->SpeedButton2Click();
    EXPECT_GT(EdgeCount(), 2);
    if (c.Fixture != nullptr) {
      EXPECT_GT(ConstraintEdgeCount(), 0);
    }
    int32_t perCell = 0;
    bool equal = false;
    // Read after the run, when the parameters in force are those it used.
    Params(perCell, equal);
    EXPECT_EQ(perCell, c.PointsPerCell);
    EXPECT_EQ(equal, c.EqualHeight);
  }
}

// GeoJSON lines alone: no free point, the constraint vertices are the cloud.
TEST_F(OpenTest, GeoJsonLinesWithoutPointsAreTriangulated) {
  const QString file = Write("lines.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"height": 5},
     "geometry": {"type": "Polygon", "coordinates": [[[0,0],[10,0],[10,10],[0,10],[0,0]]]}},
    {"type": "Feature", "properties": {"height": 7},
     "geometry": {"type": "LineString", "coordinates": [[2,3],[8,6]]}}]})");
  ASSERT_TRUE(form->OpenFile(file)) << form->StatusText().toStdString();
  // Constraint vertices are not points until the run adds them. The view must already cover them,
  // as there is nothing else to fit.
  EXPECT_EQ(form->Triangle->GetPoints().Count, 0);
  EXPECT_EQ(form->ViewMaxX, 10);
  EXPECT_EQ(Px(form->MapPoint(5, 0)), clRed);
  form->SpeedButton2Click();
  // The polygon repeats its first corner to close, so it gives four points, and the line adds two.
  EXPECT_EQ(form->Triangle->GetPoints().Count, 6);
  // Four sides of the polygon and the one line inside it.
  EXPECT_EQ(ConstraintEdgeCount(), 5);
  EXPECT_GE(EdgeCount(), 11);  // 3n - 3 - h live edges: n = 6 points, h = 4 on the hull
}

TEST_F(OpenTest, ARefusedFileLeavesTheCloudAndNamesTheProblem) {
  struct TCase {
    const char* Name;
    std::string Text;  // empty: no file is written
    const char* Problem;
  };
  const TCase cases[] = {
      {"missing.txt", "", ""},
      {"bad_number.txt", "1 2\n3 x\n", "bad_number.txt:2"},
      {"empty.xyz", "# nothing\n", "empty.xyz"},
      {"bad_block.txt", "C 10\n0 0\n1 one\n", "bad_block.txt:3"},
      {"keywords_only.txt", "@ equal_height on\n", "no point and no constraint"},
      {"broken.geojson", "{\"type\": \"Feature\",", "broken.geojson"},
  };
  // Points and edges are both in place before the first bad file, so losing either would be
  // noticed.
  form->SpeedButton1Click();
  form->SpeedButton2Click();
  const int32_t edges = EdgeCount();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = c.Text.empty() ? QString::fromStdString((folder.Path() / c.Name).string())
                                        : Write(c.Name, c.Text);
    EXPECT_FALSE(form->OpenFile(file));
    EXPECT_TRUE(form->StatusText().contains(c.Name)) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains(c.Problem)) << form->StatusText().toStdString();
    // Also closes the box, so the next case reads its own message.
    const QString message = TakeMessage();
    EXPECT_TRUE(message.contains(c.Name)) << message.toStdString();
    EXPECT_EQ(form->Triangle->GetPoints().Count, 1000);
    EXPECT_EQ(EdgeCount(), edges);
    EXPECT_TRUE(form->SourceFile().isEmpty());
  }
  // Still the generated cloud: Outline works on it.
  form->SpeedButton3Click();
  EXPECT_GT(form->OutlineIndices->Count(), 0);
}

// What only the run can refuse is told after it.
TEST_F(OpenTest, ARunThatCannotStartSaysWhy) {
  // 1e200 is a finite double, so the file itself opens. A product of two such values is beyond the
  // double range, and the refusal comes from the run.
  ASSERT_TRUE(form->OpenFile(Write("far.txt", "0 0\n1e200 0\n0 1e200\n")));
  form->SpeedButton2Click();
  EXPECT_EQ(EdgeCount(), 0);
  EXPECT_EQ(form->StatusText(), "Triangulation did not finish: coordinates too large");
}

TEST_F(OpenTest, TheFileMenuOffersOpenBeforeExit) {
  const QList<QAction*> actions = form->File1->actions();
  ASSERT_GE(actions.size(), 2);
  // Only the first and last places are fixed, so other entries may stand between them.
  EXPECT_EQ(actions.first(), form->Open1);
  // The text ends in the single ellipsis character, not in three dots.
  EXPECT_EQ(form->Open1->text(), QStringLiteral("Open…"));
  EXPECT_EQ(actions.last(), form->Exit1);
}

}  // namespace
}  // namespace varnel
