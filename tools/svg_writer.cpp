/*
 * Draws a triangulation's points, edges and outline as SVG text. SvgText writes the white
 * background, fits one TPlotView to the points and sends each world coordinate through its Map, so
 * that the layers share one scale and offset. The layers follow in the order edges, points,
 * outline, and later ones cover earlier ones. The point and edge lists and the outline containers
 * are counted from 1. With no points the picture ends after the background, whatever else was
 * passed in.
 */
#include "tools/svg_writer.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "tools/number_format.hpp"

namespace varnel::cli {
namespace {

constexpr const char* kBlue = "#0000ff";
constexpr const char* kRed = "#ff0000";
constexpr const char* kBlack = "#000000";

void AppendInt(std::string& Out, int64_t Value) { Out += std::to_string(Value); }

// Pixel centre (lines) or the inside of a pixel edge (outlines): Value + 0.5.
void AppendHalf(std::string& Out, int64_t Value) {
  // A one-pixel stroke centred on 10 would straddle two pixels; centred on 10.5 it covers exactly
  // pixel 10.
  AppendNumber(Out, static_cast<double>(Value) + 0.5);
}

// A pixel line from (ax, ay) to (bx, by) through pixel centres.
void AppendLine(std::string& Out, int32_t Ax, int32_t Ay, int32_t Bx, int32_t By,
                const char* Colour, int Width) {
  Out += "<line x1=\"";
  AppendHalf(Out, Ax);
  Out += "\" y1=\"";
  AppendHalf(Out, Ay);
  Out += "\" x2=\"";
  AppendHalf(Out, Bx);
  Out += "\" y2=\"";
  AppendHalf(Out, By);
  Out += "\" stroke=\"";
  Out += Colour;
  // A width of 1 is the SVG default and is left out. The quote that begins the added text closes
  // the colour; the one after the branch closes whichever attribute is open.
  if (Width != 1) {
    Out += "\" stroke-width=\"";
    AppendInt(Out, Width);
  }
  Out += "\"/>\n";
}

// The window's rectangle (l, t, r, b): a one-pixel outline in the pen colour
// around a white fill, right and bottom edges exclusive.
void AppendSquare(std::string& Out, int64_t L, int64_t T, int64_t R, int64_t B,
                  const char* Colour) {
  Out += "<rect x=\"";
  AppendHalf(Out, L);
  Out += "\" y=\"";
  AppendHalf(Out, T);
  Out += "\" width=\"";
  // With L = 10 and R = 14 the rectangle starts at 10.5 and is 3 wide, so its stroke covers pixels
  // 10 to 13 and leaves 14 free.
  AppendInt(Out, R - L - 1);
  Out += "\" height=\"";
  AppendInt(Out, B - T - 1);
  Out += "\" fill=\"#ffffff\" stroke=\"";
  Out += Colour;
  Out += "\"/>\n";
}

}  // namespace

TPlotView::TPlotView(const TTriPointList& Points, int32_t Width, int32_t Height) {
  double minX = kEmptyMin, maxX = kEmptyMax, minY = kEmptyMin, maxY = kEmptyMax;
  for (int32_t i = 1; i <= Points.Count; ++i) {
    const TTriPoint& p = Points.Items[static_cast<size_t>(i)];
    if (p.X > maxX) maxX = p.X;
    if (p.X < minX) minX = p.X;
    if (p.Y > maxY) maxY = p.Y;
    if (p.Y < minY) minY = p.Y;
  }
  // Without this the starting values of the search would be taken for a bounding box.
  if (Points.Count < 1) {
    minX = maxX = minY = maxY = 0;
  }
  // The margin is taken off both sides: the default 862 x 521 leaves 852 x 511 for the points.
  const double spanX = Width - 2.0 * kSvgMargin;
  const double spanY = Height - 2.0 * kSvgMargin;
  FMinX = minX;
  FMinY = minY;
  double extentX = maxX - minX;
  double extentY = maxY - minY;
  if (!std::isfinite(extentX) || !std::isfinite(extentY)) {
    // Coordinates near +-1.7E308 overflow the extent; halves do not.
    FHalved = true;
    // Each term is halved before subtracting, since halving the difference would come after the
    // overflow. FScale then counts halved units per pixel, and Map has to halve in the same way.
    extentX = maxX * 0.5 - minX * 0.5;
    extentY = maxY * 0.5 - minY * 0.5;
  }
  // A picture no wider than its margins has no room on this axis; scale 0 avoids the division and
  // lets the other axis decide.
  const double scaleX = spanX > 0 ? extentX / spanX : 0;
  const double scaleY = spanY > 0 ? extentY / spanY : 0;
  // The larger scale makes both axes fit: extents of 1704 x 511 in 852 x 511 pixels give 2 and 1,
  // so 2 is used and y fills only about half the height.
  FScale = scaleY > scaleX ? scaleY : scaleX;
  // All points at one place (or no room): draw them at the margin.
  if (!(FScale > 0) || !std::isfinite(FScale)) FScale = 1;
}

void TPlotView::Map(double X, double Y, int32_t& Px, int32_t& Py) const {
  // The smallest x lands on the margin, pixel 5. With a scale of 2, a point 1704 units to its
  // right lands on 852 + 5 = 857.
  const double dx = FHalved ? X * 0.5 - FMinX * 0.5 : X - FMinX;
  const double dy = FHalved ? Y * 0.5 - FMinY * 0.5 : Y - FMinY;
  // Saturated so that a stray coordinate cannot overflow the margin sum.
  Px = SaturateToInt32(static_cast<int64_t>(RoundToInt32(dx / FScale)) + kSvgMargin);
  Py = SaturateToInt32(static_cast<int64_t>(RoundToInt32(dy / FScale)) + kSvgMargin);
}

std::string SvgText(const TPicture& Picture, int32_t Width, int32_t Height) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  AppendInt(out, Width);
  out += "\" height=\"";
  AppendInt(out, Height);
  out += "\" viewBox=\"0 0 ";
  AppendInt(out, Width);
  out += " ";
  AppendInt(out, Height);
  out += "\" shape-rendering=\"crispEdges\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"";
  AppendInt(out, Width);
  out += "\" height=\"";
  AppendInt(out, Height);
  out += "\" fill=\"#ffffff\"/>\n";

  // Stands in for a null list, so the code below can work with a reference; static, so that the
  // reference stays valid.
  static const TTriPointList kNoPoints;
  const TTriPointList& points = Picture.Points != nullptr ? *Picture.Points : kNoPoints;
  if (points.Count < 1) {
    out += "</svg>\n";
    return out;
  }
  const TPlotView view(points, Width, Height);
  // Checks the range before indexing, so an edge end that is no valid point number gives null and
  // the edge is left out.
  auto pointAt = [&points](int32_t n) -> const TTriPoint* {
    if (n < 1 || n > points.Count) return nullptr;
    return &points.Items[static_cast<size_t>(n)];
  };

  if (Picture.Edges != nullptr && Picture.Edges->Items != nullptr) {
    out += "<g id=\"edges\">\n";
    // Constraint edges second, so that they lie over the rest.
    for (const bool constraints : {false, true}) {
      for (int32_t i = 1; i <= Picture.Edges->Count; ++i) {
        const TTriEdge& e = Picture.Edges->Items[i];
        // The first pass takes the edges with Poly 0 and the second the others, so no edge is
        // drawn twice.
        if ((e.Poly != 0) != constraints) continue;
        const TTriPoint* a = pointAt(e.FromPoint);
        const TTriPoint* b = pointAt(e.ToPoint);
        if (a == nullptr || b == nullptr) continue;  // dropped edge
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        view.Map(a->X, a->Y, ax, ay);
        view.Map(b->X, b->Y, bx, by);
        if (constraints) {
          AppendLine(out, ax, ay, bx, by, kRed, 2);
        } else {
          AppendLine(out, ax, ay, bx, by, kBlue, 1);
        }
      }
    }
    out += "</g>\n";
  }

  out += "<g id=\"points\">\n";
  for (int32_t i = 1; i <= points.Count; ++i) {
    const TTriPoint& p = points.Items[static_cast<size_t>(i)];
    int32_t px = 0, py = 0;
    view.Map(p.X, p.Y, px, py);
    // The half size of 3 or 2 gives squares of 6 or 4 pixels. It is 64-bit because Map may return
    // a value at the int32 limit, where adding to it or subtracting from it would overflow.
    const int64_t h = p.Num == 0 ? 3 : 2;
    AppendSquare(out, px - h, py - h, px + h, py + h, p.Num == 0 ? kBlack : kRed);
  }
  out += "</g>\n";

  const TIntCont* outline = Picture.Outline;
  const TDoubleDoubleCont* outlinePoints = Picture.OutlinePoints;
  if (outline != nullptr && outlinePoints != nullptr && outline->Count() > 0) {
    out += "<g id=\"outline\">\n";
    // Positions are mapped once and kept, because they are used twice: all lines first, then all
    // marks on top of them.
    std::vector<std::pair<int32_t, int32_t>> pixels;
    pixels.reserve(static_cast<size_t>(outline->Count()));
    for (int32_t k = 1; k <= outline->Count(); ++k) {
      TPointXY p;
      outlinePoints->Get(outline->Get(k), p);
      int32_t px = 0, py = 0;
      view.Map(p.X, p.Y, px, py);
      pixels.emplace_back(px, py);
    }
    // Joins neighbours only, so the outline closes just because its first entry is repeated at the
    // end. A single entry draws no line, only its mark.
    for (size_t k = 0; k + 1 < pixels.size(); ++k) {
      AppendLine(out, pixels[k].first, pixels[k].second, pixels[k + 1].first, pixels[k + 1].second,
                 kBlue, 1);
    }
    for (const auto& [px, py] : pixels) {
      AppendSquare(out, int64_t{px} - 1, int64_t{py} - 1, int64_t{px} + 1, int64_t{py} + 1, kBlack);
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace varnel::cli
