#include "app/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/numeric.hpp"

namespace varnel {

namespace {

// Lines whose ends lie within this many pixels of the image are walked in
// full; longer ones are clipped first so a far-off end costs nothing.
constexpr int64_t kWalkReach = 1 << 15;

}  // namespace

void TCanvas::SetSize(int32_t Width, int32_t Height, QRgb Fill) {
  FImage = QImage(std::max(Width, 0), std::max(Height, 0), QImage::Format_RGB32);
  FImage.fill(Fill);
}

void TCanvas::FillSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1, QRgb Color) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, FImage.width() - 1);
  y1 = std::min<int64_t>(y1, FImage.height() - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    auto* row = reinterpret_cast<QRgb*>(FImage.scanLine(static_cast<int>(y)));
    for (int64_t x = x0; x <= x1; ++x) row[x] = 0xff000000u | Color;
  }
}

void TCanvas::PlotPen(int64_t x, int64_t y) {
  const int64_t w = std::max<int32_t>(Pen.Width, 1);
  const int64_t lo = -((w - 1) / 2);
  FillSpan(x + lo, y + lo, x + lo + w - 1, y + lo + w - 1, Pen.Color);
}

void TCanvas::Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  int64_t l = Left, t = Top, r = Right, b = Bottom;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  if (r - l < 1 || b - t < 1) return;
  // Right and bottom are exclusive: the last column is r - 1, the last row b - 1.
  const int64_t w = std::max<int32_t>(Pen.Width, 1);
  if (Brush.Style == TBrushStyle::bsSolid)
    FillSpan(l + w, t + w, r - 1 - w, b - 1 - w, Brush.Color);
  FillSpan(l, t, r - 1, std::min(t + w - 1, b - 1), Pen.Color);
  FillSpan(l, std::max(b - w, t), r - 1, b - 1, Pen.Color);
  FillSpan(l, t, std::min(l + w - 1, r - 1), b - 1, Pen.Color);
  FillSpan(std::max(r - w, l), t, r - 1, b - 1, Pen.Color);
}

void TCanvas::MoveTo(int32_t X, int32_t Y) {
  FPenX = X;
  FPenY = Y;
}

void TCanvas::Bresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool IncludeEnd) {
  const int64_t dx = std::llabs(x1 - x0);
  const int64_t dy = -std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1;
  const int64_t sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x0;
  int64_t y = y0;
  for (;;) {
    if (x == x1 && y == y1) {
      if (IncludeEnd) PlotPen(x, y);
      return;
    }
    PlotPen(x, y);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
  const int64_t x0 = FPenX, y0 = FPenY, x1 = X, y1 = Y;
  FPenX = X;
  FPenY = Y;
  const int64_t w = FImage.width(), h = FImage.height();
  if (w == 0 || h == 0) return;
  auto within = [&](int64_t x, int64_t y) {
    return x >= -kWalkReach && x <= w + kWalkReach && y >= -kWalkReach && y <= h + kWalkReach;
  };
  if (within(x0, y0) && within(x1, y1)) {
    Bresenham(x0, y0, x1, y1, false);
    return;
  }
  // Liang-Barsky against the image widened by a few pixels (pen width 2
  // reaches one pixel past its centre line).
  const double xmin = -4, ymin = -4, xmax = static_cast<double>(w) + 3,
               ymax = static_cast<double>(h) + 3;
  const double fx0 = static_cast<double>(x0), fy0 = static_cast<double>(y0);
  const double ddx = static_cast<double>(x1 - x0), ddy = static_cast<double>(y1 - y0);
  double u0 = 0, u1 = 1;
  const double p[4] = {-ddx, ddx, -ddy, ddy};
  const double q[4] = {fx0 - xmin, xmax - fx0, fy0 - ymin, ymax - fy0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double u = q[k] / p[k];
    if (p[k] < 0) {
      u0 = std::max(u0, u);
    } else {
      u1 = std::min(u1, u);
    }
    if (u0 > u1) return;
  }
  const int64_t cx0 = RoundToInt32(fx0 + u0 * ddx), cy0 = RoundToInt32(fy0 + u0 * ddy);
  const int64_t cx1 = RoundToInt32(fx0 + u1 * ddx), cy1 = RoundToInt32(fy0 + u1 * ddy);
  // The true end point is excluded only when it is inside the clipped part.
  const bool endClipped = u1 < 1;
  Bresenham(cx0, cy0, cx1, cy1, endClipped);
}

}  // namespace varnel
