/*
 * Draws on a small grey image and reads the pixels back, to pin down which pixels a rectangle or
 * line covers. Right, bottom and line ends are exclusive, and coordinates up to the int32 limits
 * are clipped. Pen, brush and pen position are state of the canvas that later calls build on,
 * while SetSize starts a fresh picture. The last test covers WorldToPixel, which turns plot
 * coordinates into pixel positions.
 */
#include "app/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/plot_view.hpp"

namespace varnel {
namespace {

constexpr QRgb kGrey = 0x808080u;

// Masks off the alpha byte, so a pixel compares equal to a plain 0xRRGGBB colour.
QRgb At(const TCanvas& c, int x, int y) { return c.Image().pixel(x, y) & 0xffffffu; }

int CountColour(const TCanvas& c, QRgb colour) {
  int n = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) n += At(c, x, y) == colour;
  return n;
}

TEST(Canvas, RectangleExcludesRightAndBottomAndFillsWithTheBrush) {
  TCanvas c;
  c.SetSize(20, 20, kGrey);
  c.Pen.Color = clRed;
  c.Brush.Color = clWhite;
  c.Rectangle(3, 4, 9, 8);  // columns 3..8, rows 4..7
  EXPECT_EQ(At(c, 3, 4), clRed);
  EXPECT_EQ(At(c, 8, 7), clRed);
  EXPECT_EQ(At(c, 8, 5), clRed);
  EXPECT_EQ(At(c, 9, 5), kGrey);
  EXPECT_EQ(At(c, 5, 8), kGrey);
  EXPECT_EQ(At(c, 2, 5), kGrey);
  EXPECT_EQ(At(c, 4, 5), clWhite);
  EXPECT_EQ(At(c, 7, 6), clWhite);
  // The rectangle is 6 wide and 4 high: two full rows of 6 and two sides of 2 make 16 border
  // pixels, which leaves 4 x 2 inside.
  EXPECT_EQ(CountColour(c, clRed), 2 * 6 + 2 * 2);
  EXPECT_EQ(CountColour(c, clWhite), 4 * 2);

  c.Brush.Style = TBrushStyle::bsClear;
  c.Pen.Color = clBlue;
  // Drawn over the first rectangle, so the white found inside is what the earlier brush left.
  c.Rectangle(3, 4, 9, 8);
  EXPECT_EQ(At(c, 3, 4), clBlue);
  EXPECT_EQ(At(c, 4, 5), clWhite) << "a clear brush leaves the inside";
}

TEST(Canvas, RectanglesBeyondTheImageAreClippedAndEmptyOnesDrawNothing) {
  TCanvas c;
  c.SetSize(16, 10, kGrey);
  c.Pen.Color = clBlack;
  // Right minus left does not fit in an int32 here. The border falls outside the image, so all 160
  // pixels take the brush.
  c.Rectangle(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
              std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(CountColour(c, clWhite), 16 * 10);

  c.SetSize(16, 10, kGrey);
  // Equal left and right, then equal top and bottom: no column or row remains once the end is
  // excluded.
  c.Rectangle(4, 4, 4, 9);
  c.Rectangle(4, 4, 9, 4);
  EXPECT_EQ(CountColour(c, kGrey), 16 * 10);

  // The client rectangle itself: a one-pixel pen border on every side.
  c.Rectangle(0, 0, c.Width(), c.Height());
  EXPECT_EQ(At(c, 0, 0), clBlack);
  EXPECT_EQ(At(c, 15, 9), clBlack);
  EXPECT_EQ(At(c, 1, 1), clWhite);
}

TEST(Canvas, LineToStopsBeforeItsEndAndMovesThePen) {
  TCanvas c;
  c.SetSize(20, 20, kGrey);
  c.Pen.Color = clBlue;
  c.MoveTo(2, 3);
  c.LineTo(10, 3);
  // Columns 2 to 9 make eight pixels, and column 10 is left to the next line.
  EXPECT_EQ(CountColour(c, clBlue), 8);
  EXPECT_EQ(At(c, 2, 3), clBlue);
  EXPECT_EQ(At(c, 9, 3), clBlue);
  EXPECT_EQ(At(c, 10, 3), kGrey);
  EXPECT_EQ(c.PenPos(), QPoint(10, 3));

  // Continuing from there draws the corner pixel the first line left out.
  c.LineTo(10, 8);
  EXPECT_EQ(At(c, 10, 3), clBlue);
  EXPECT_EQ(At(c, 10, 8), kGrey);

  // A diagonal steps one pixel per column.
  c.SetSize(20, 20, kGrey);
  c.MoveTo(0, 0);
  c.LineTo(6, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(c, i, i), clBlue) << i;
  EXPECT_EQ(CountColour(c, clBlue), 6);
}

TEST(Canvas, WiderPenDrawsThickerLines) {
  TCanvas c;
  c.SetSize(20, 20, kGrey);
  c.Pen.Color = clRed;
  c.Pen.Width = 2;
  c.MoveTo(2, 5);
  c.LineTo(12, 5);
  // Dots at x = 2 .. 11, each two pixels wide: columns 2 .. 12, rows 5 and 6.
  EXPECT_EQ(CountColour(c, clRed), 11 * 2);
  EXPECT_EQ(At(c, 2, 5), clRed);
  EXPECT_EQ(At(c, 2, 6), clRed);
}

TEST(Canvas, FarOffLinesAreClippedNotWalked) {
  TCanvas c;
  c.SetSize(30, 12, kGrey);
  c.Pen.Color = clBlue;
  // One end far outside: the visible part of the row is drawn in full.
  c.MoveTo(0, 5);
  // The pen starts on the image and the end is two billion columns away. All 30 columns are drawn,
  // as the excluded end lies far outside.
  c.LineTo(std::numeric_limits<int32_t>::max(), 5);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(At(c, x, 5), clBlue) << x;
  EXPECT_EQ(CountColour(c, clBlue), 30);

  // Both ends far outside and the line misses the image: nothing.
  c.SetSize(30, 12, kGrey);
  c.MoveTo(std::numeric_limits<int32_t>::min(), -1000000);
  c.LineTo(std::numeric_limits<int32_t>::max(), -1000000);
  EXPECT_EQ(CountColour(c, kGrey), 30 * 12);
  // Both ends far outside, crossing the image.
  c.MoveTo(std::numeric_limits<int32_t>::min(), 7);
  c.LineTo(std::numeric_limits<int32_t>::max(), 7);
  // The line before missed the image, so these 30 pixels come from this one alone.
  EXPECT_EQ(CountColour(c, clBlue), 30);
}

TEST(Canvas, PenAndBrushSurviveANewSize) {
  TCanvas c;
  c.SetSize(5, 5, kGrey);
  c.Pen.Color = clRed;
  c.Pen.Width = 2;
  c.Brush.Style = TBrushStyle::bsClear;
  c.SetSize(7, 3, kGrey);
  EXPECT_EQ(c.Width(), 7);
  EXPECT_EQ(c.Height(), 3);
  EXPECT_EQ(c.Pen.Color, clRed);
  EXPECT_EQ(c.Pen.Width, 2);
  EXPECT_EQ(c.Brush.Style, TBrushStyle::bsClear);

  // A zero-size image takes drawing without harm.
  c.SetSize(0, -4, kGrey);
  c.Rectangle(0, 0, 10, 10);
  c.MoveTo(0, 0);
  c.LineTo(10, 10);
  EXPECT_EQ(c.Width(), 0);
  EXPECT_EQ(c.Height(), 0);
}

TEST(WorldToPixel, RoundsHalvesToEvenAndSaturates) {
  struct Case {
    double value;
    int32_t expected;
  };
  // Rounding comes before the offset of 5 is added: 2.5 rounds to 2 and gives 7, whereas rounding
  // 7.5 would give 8. Saturated results are the bare limit without the offset, and NaN goes to the
  // negative one.
  const Case cases[] = {
      {0.5, 5},
      {1.5, 7},
      {2.5, 7},
      {-0.5, 5},
      {-1.5, 3},
      {2.4, 7},
      {2.6, 8},
      {1e300, kPixelReach},
      {-1e300, -kPixelReach},
      {std::numeric_limits<double>::quiet_NaN(), -kPixelReach},
  };
  for (const Case& k : cases) EXPECT_EQ(WorldToPixel(k.value, 0.0, 1.0, 5), k.expected) << k.value;
  // Scale and offset: (x - min) / scale.
  EXPECT_EQ(WorldToPixel(192, 0, 499.0 / 852, 5), 333);
  // 86 * 852 / 499 is 146.84, which rounds to 147, and the offset makes it 152.
  EXPECT_EQ(WorldToPixel(86, 0, 499.0 / 852, 5), 152);
  EXPECT_EQ(WorldToPixel(10, 10, 0.25, 5), 5);
}

}  // namespace
}  // namespace varnel
