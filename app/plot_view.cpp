#include "app/plot_view.hpp"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "app/varnel_form.hpp"
#include "base/numeric.hpp"

namespace varnel {

int32_t WorldToPixel(double Value, double Min, double Scale, int32_t Margin) {
  const int64_t px = static_cast<int64_t>(RoundToInt32((Value - Min) / Scale)) + Margin;
  return static_cast<int32_t>(std::clamp<int64_t>(px, -kPixelReach, kPixelReach));
}

int32_t StoredPointCount(const TTriPointList& Points) {
  const int64_t present = static_cast<int64_t>(Points.Items.size()) - 1;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(Points.Count, present)));
}

TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::SyncImageSize() {
  if (FCanvas.Width() == width() && FCanvas.Height() == height()) return;
  FCanvas.SetSize(width(), height(), palette().color(QPalette::Window).rgb() & 0xffffffu);
}

void TPaintBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  const QRect shown = FCanvas.ClipRect();
  // Whatever the image does not cover (the box grew during a run) shows the
  // window colour until the next redraw.
  const QRegion rest = QRegion(Event->rect()) - QRegion(shown);
  for (const QRect& r : rest) painter.fillRect(r, palette().color(QPalette::Window));
  painter.drawImage(QPoint(0, 0), FCanvas.Image());
}

void TPaintBox::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  emit Resized();
}

QPoint TVarnel_Form::MapPoint(double X, double Y) const {
  return QPoint(WorldToPixel(X, ViewMinX, ViewScale, ViewMarginX), WorldToPixel(Y, ViewMinY, ViewScale, ViewMarginY));
}

void TVarnel_Form::Redraw() {
  const TTriPointList& points = Triangle->GetPoints();
  const int32_t count = StoredPointCount(points);
  if (count < 1) return;

  ViewMinX = kEmptyMin;
  ViewMinY = kEmptyMin;
  ViewMaxX = kEmptyMax;
  ViewMaxY = kEmptyMax;
  for (int32_t i = 1; i <= count; ++i) {
    const TTriPoint& p = points.Items[static_cast<size_t>(i)];
    if (p.X > ViewMaxX) ViewMaxX = p.X;
    if (p.X < ViewMinX) ViewMinX = p.X;
    if (p.Y > ViewMaxY) ViewMaxY = p.Y;
    if (p.Y < ViewMinY) ViewMinY = p.Y;
  }
  ViewMarginX = 5;
  ViewMarginY = 5;

  PaintBox1->SyncImageSize();
  FHasPicture = true;
  TCanvas& canvas = PaintBox1->Canvas();
  const int32_t spanX = canvas.Width() - 2 * ViewMarginX;
  const int32_t spanY = canvas.Height() - 2 * ViewMarginY;
  ViewScaleX = 0;
  ViewScaleY = 0;
  ViewScale = 0;
  // A box of 10 pixels or less has no room between the margins.
  if (spanX <= 0 || spanY <= 0) return;
  ViewScaleX = (ViewMaxX - ViewMinX) / spanX;
  ViewScaleY = (ViewMaxY - ViewMinY) / spanY;
  ViewScale = ViewScaleX;
  if (ViewScaleY > ViewScaleX) ViewScale = ViewScaleY;
  // All points at one place give 0; an extent beyond double range gives inf.
  if (!(ViewScale > 0) || !std::isfinite(ViewScale)) return;

  DrawBackground();
  DrawEdges();
  DrawPoints();
  DrawOutline();
  PaintBox1->update();
}

void TVarnel_Form::DrawBackground() {
  TCanvas& canvas = PaintBox1->Canvas();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = clWhite;
  const QRect r = canvas.ClipRect();
  canvas.Rectangle(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void TVarnel_Form::DrawEdges() {
  TTriEdgeList edges;
  Triangle->GetEdges(edges);
  if (edges.Count < 1 || edges.Items == nullptr) return;
  const TTriPointList& points = Triangle->GetPoints();
  const int32_t count = StoredPointCount(points);
  TCanvas& canvas = PaintBox1->Canvas();
  canvas.Pen.Color = clBlue;
  for (int32_t i = 1; i <= edges.Count; ++i) {
    const TTriEdge& e = edges.Items[i];
    const int32_t a = e.FromPoint;
    const int32_t b = e.ToPoint;
    // Removed edges have ends 0; edges left over from a cleared point set
    // may name points that are gone.
    if (a < 1 || b < 1 || a > count || b > count) continue;
    const TTriPoint& pa = points.Items[static_cast<size_t>(a)];
    const TTriPoint& pb = points.Items[static_cast<size_t>(b)];
    const QPoint qa = MapPoint(pa.X, pa.Y);
    const QPoint qb = MapPoint(pb.X, pb.Y);
    canvas.Pen.Color = clBlue;
    canvas.Pen.Width = 1;
    if (e.Poly != 0) {
      canvas.Pen.Width = 2;
      canvas.Pen.Color = clRed;
    }
    canvas.MoveTo(qa.x(), qa.y());
    canvas.LineTo(qb.x(), qb.y());
  }
  SetStatusText(QStringLiteral("Ребер = ") + QString::number(edges.Count));
  canvas.Pen.Width = 1;
}

void TVarnel_Form::DrawPoints() {
  const TTriPointList& points = Triangle->GetPoints();
  const int32_t count = StoredPointCount(points);
  TCanvas& canvas = PaintBox1->Canvas();
  canvas.Pen.Color = clRed;
  for (int32_t i = 1; i <= count; ++i) {
    const TTriPoint& p = points.Items[static_cast<size_t>(i)];
    const QPoint q = MapPoint(p.X, p.Y);
    int32_t h = 2;
    canvas.Pen.Color = clRed;
    if (p.Num == 0) {
      h = 3;
      canvas.Pen.Color = clBlack;
    }
    canvas.Rectangle(q.x() - h, q.y() - h, q.x() + h, q.y() + h);
  }
}

void TVarnel_Form::DrawOutline() {
  const int32_t n = OutlineIndices->Count();
  if (n < 1) return;
  const int32_t known = OutlinePoints->Count();
  TCanvas& canvas = PaintBox1->Canvas();
  auto pixelOf = [&](int32_t k, QPoint& out) {
    const int32_t id = OutlineIndices->Get(k);
    if (id < 1 || id > known) return false;
    TPointXY p;
    OutlinePoints->Get(id, p);
    out = MapPoint(p.X, p.Y);
    return true;
  };
  canvas.Pen.Color = clBlue;
  for (int32_t k = 1; k < n; ++k) {
    QPoint p;
    QPoint q;
    if (!pixelOf(k, p) || !pixelOf(k + 1, q)) continue;
    canvas.MoveTo(p.x(), p.y());
    canvas.LineTo(q.x(), q.y());
  }
  canvas.Pen.Color = clBlack;
  for (int32_t k = 1; k <= n; ++k) {
    QPoint p;
    if (!pixelOf(k, p)) continue;
    canvas.Rectangle(p.x() - 1, p.y() - 1, p.x() + 1, p.y() + 1);
  }
  canvas.Pen.Width = 1;
}

}  // namespace varnel
