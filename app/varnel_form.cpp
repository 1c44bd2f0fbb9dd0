#include "app/varnel_form.hpp"

#include <cmath>
#include <string>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/geometry.hpp"
#include "base/lcg_random.hpp"
#include "base/numeric.hpp"
#include "engine/outline.hpp"
#include "formats/constraint_input.hpp"

namespace varnel {

namespace {

struct TButtonPlace {
  int x, y, w, h;
  const char* caption;
};

// Places on the tool panel, in pixels.
constexpr TButtonPlace kButtons[3] = {
    {8, 8, 89, 22, "Генерировать "},
    {104, 8, 97, 22, "Триангуляция"},
    {216, 8, 105, 22, "Оболочка"},
};

}  // namespace

TVarnel_Form::TVarnel_Form(QWidget* Parent) : QMainWindow(Parent) {
  BuildComponents();
  FormCreate();
}

TVarnel_Form::~TVarnel_Form() { FormDestroy(); }

void TVarnel_Form::BuildComponents() {
  setWindowTitle(QStringLiteral("Varnel"));
  QFont face = font();
  face.setPixelSize(12);
  setFont(face);

  MainMenu1 = new QMenuBar(this);
  File1 = MainMenu1->addMenu(QStringLiteral("File"));
  Open1 = File1->addAction(QStringLiteral("Open…"));
  Open1->setShortcut(QKeySequence::Open);
  File1->addSeparator();
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  About1 = MainMenu1->addAction(QStringLiteral("About"));
  setMenuBar(MainMenu1);
  connect(Open1, &QAction::triggered, this, &TVarnel_Form::Open1Click);
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  connect(About1, &QAction::triggered, this, &TVarnel_Form::About1Click);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* panel = new QFrame(client);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setFixedHeight(41);
  Panel1 = panel;
  // DejaVu Sans is wider than the face the button sizes were made for: one
  // pixel less lets the longest caption fit its 89 pixels.
  QFont buttonFace = face;
  buttonFace.setPixelSize(11);
  QToolButton** buttons[3] = {&SpeedButton1, &SpeedButton2, &SpeedButton3};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(Panel1);
    button->setFont(buttonFace);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(QString::fromUtf8(kButtons[i].caption));
    button->setGeometry(kButtons[i].x, kButtons[i].y, kButtons[i].w, kButtons[i].h);
    *buttons[i] = button;
  }
  connect(SpeedButton1, &QToolButton::clicked, this, &TVarnel_Form::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TVarnel_Form::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TVarnel_Form::SpeedButton3Click);

  PaintBox1 = new TPaintBox(client);
  PaintBox1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(PaintBox1, &TPaintBox::Resized, this, &TVarnel_Form::PaintBoxResized);

  column->addWidget(Panel1);
  column->addWidget(PaintBox1, 1);
  setCentralWidget(client);

  // A permanent widget: status tips of the menus replace temporary messages
  // only, so the text stays while the user browses the menu.
  StatusBar1 = new QStatusBar(this);
  StatusText1 = new QLabel(StatusBar1);
  StatusText1->setTextFormat(Qt::PlainText);
  StatusBar1->addPermanentWidget(StatusText1, 1);
  setStatusBar(StatusBar1);
  // The window's inside is what its parts ask for: menu, panel, the paint
  // box at its designed size and the status bar.
  resize(sizeHint());
}

void TVarnel_Form::FormCreate() {
  Triangle = std::make_unique<TTriangle>();
  SpatInd = std::make_unique<TSpatInd>();
  OutlinePoints = std::make_unique<TDoubleDoubleCont>();
  Progress = std::make_unique<TProgress>([this](const QString& Text) { ShowProgressText(Text); });
  OutlineIndices = std::make_unique<TIntCont>();
  OutlineCandidates = std::make_unique<TIntCont>();
  OutlineSecondIds = std::make_unique<TIntCont>();
  Triangle->SetMessagePump([this] { PumpMessages(); });
}

void TVarnel_Form::FormDestroy() {
  Triangle.reset();
  SpatInd.reset();
  OutlinePoints.reset();
  Progress.reset();
  OutlineIndices.reset();
  OutlineCandidates.reset();
  OutlineSecondIds.reset();
}

QString TVarnel_Form::StatusText() const { return StatusText1->text(); }

void TVarnel_Form::SetStatusText(const QString& Text) {
  StatusText1->setText(Text);
  emit StatusTextChanged(Text);
}

// Progress arrives from inside a run, where the event loop runs only now and
// then: paint the label at once so every percentage is seen.
void TVarnel_Form::ShowProgressText(const QString& Text) {
  SetStatusText(Text);
  StatusText1->repaint();
}

// The run asks for a pump once per searched cell, thousands of times a
// second; the event loop runs at most every kPumpIntervalMs.
void TVarnel_Form::PumpMessages() {
  if (FPumpClock.isValid() && !FPumpClock.hasExpired(kPumpIntervalMs)) return;
  QCoreApplication::processEvents();
  FPumpClock.start();
}

void TVarnel_Form::SetBusy(bool Busy) {
  FBusy = Busy;
  SpeedButton1->setEnabled(!Busy);
  SpeedButton2->setEnabled(!Busy);
  SpeedButton3->setEnabled(!Busy);
  MainMenu1->setEnabled(!Busy);
}

void TVarnel_Form::closeEvent(QCloseEvent* Event) {
  if (FBusy) {
    // The run's data lives on this window: close once the run has returned.
    FClosePending = true;
    Event->ignore();
    return;
  }
  QMainWindow::closeEvent(Event);
}

void TVarnel_Form::PaintBoxResized() {
  // A run redraws when it returns; until then the old picture is shown.
  if (FBusy || !Triangle) return;
  if (FHasPicture) {
    Redraw();
  } else {
    PaintBox1->SyncImageSize();
  }
}

void TVarnel_Form::SpeedButton1Click() {
  if (FBusy) return;
  SetStatusText(QString::number(kDemoSeed));
  Triangle->ClearPoints();
  Triangle->ClearEdges();  // constraints and boundary of a loaded set too
  FSourceFile.clear();
  FRunPointsPerCell = kPointsPerCell;
  FRunEqualHeight = false;
  FLoadedSegments.clear();
  GenerateDemoCloud(
      [this](double X, double Y, double Z) { static_cast<void>(Triangle->AddPoint(X, Y, Z)); });
  Redraw();
}

void TVarnel_Form::SpeedButton2Click() {
  if (FBusy) return;
  // Constraint vertices become points when the run starts.
  if (Triangle->GetPoints().Count < 1 && Triangle->ConstraintPolygonCount() < 1) return;
  Progress->SetStop(false);
  int32_t pointsPerCell = 0;
  int32_t cellMargin = 0;
  bool equalHeight = false;
  bool clipToBoundary = false;
  bool resolveCrossings = false;
  static_cast<void>(Triangle->GetParams(pointsPerCell, cellMargin, equalHeight, clipToBoundary,
                                        resolveCrossings));
  static_cast<void>(Triangle->SetParams(FRunPointsPerCell, cellMargin, FRunEqualHeight,
                                        clipToBoundary, resolveCrossings));

  SetBusy(true);
  FPumpClock.invalidate();
  int32_t crossingCount = 0;
  const bool done = Triangle->Triangulate(crossingCount, Progress.get());
  SetBusy(false);

  Redraw();
  // Along an axis the run does not start, slanted it leaves one edge: either
  // way the user is told the same.
  const TTriPointList& points = Triangle->GetPoints();
  if (FLoadedSegments.empty() &&
      AllOnOneLine(static_cast<size_t>(StoredPointCount(points)), [&points](size_t i) {
        return TPointXY{points.Items[i + 1].X, points.Items[i + 1].Y};
      })) {
    SetStatusText(QString::fromUtf8(kAllOnOneLineText));
  } else if (!done) {
    // A loaded file can hold what no run accepts (coordinates past the
    // engine's range): say so rather than leave the file's name standing.
    SetStatusText(QStringLiteral("Triangulation did not finish: ") +
                  QString::fromUtf8(RunStatusText(Triangle->LastRunStatus())));
  }
  if (FClosePending) {
    FClosePending = false;
    close();
  }
}

void TVarnel_Form::SpeedButton3Click() {
  if (FBusy) return;
  const TTriPointList& points = Triangle->GetPoints();
  if (points.Count < 3) return;
  SpatInd->Clear();
  OutlinePoints->Clear();
  const int32_t count = StoredPointCount(points);
  for (int32_t i = 1; i <= count; ++i) {
    const TPointXY p{points.Items[static_cast<size_t>(i)].X,
                     points.Items[static_cast<size_t>(i)].Y};
    static_cast<void>(SpatInd->AddPoint(p, i, 1));
    OutlinePoints->Add(p);
  }
  // The outline list names points of OutlinePoints, which now holds the new
  // cloud: an old chain would be drawn through the wrong points.
  if (!SpatInd->Build(10, true) || !TraceOutline(*OutlinePoints, *SpatInd, *OutlineIndices,
                                                 *OutlineCandidates, *OutlineSecondIds)) {
    OutlineIndices->Clear();
    return;
  }
  Redraw();
}

void TVarnel_Form::Open1Click() {
  if (FBusy) return;
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open points or constraints"), FOpenFolder,
                                   QStringLiteral("Point text (*.txt *.xyz *.pts *.csv);;"
                                                  "Constraint sets (*.txt *.geojson *.json);;"
                                                  "LAS point clouds (*.las);;"
                                                  "All files (*)"));
  if (path.isEmpty()) return;
  FOpenFolder = QFileInfo(path).absolutePath();
  static_cast<void>(OpenFile(path));
}

bool TVarnel_Form::OpenFile(const QString& Path) {
  if (FBusy) return false;
  QString error;
  if (LoadFile(Path, error)) return true;
  SetStatusText(error);
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Open"),
                              QStringLiteral("Could not open %1").arg(QFileInfo(Path).fileName()),
                              QMessageBox::Ok, this);
  box->setInformativeText(error);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();  // window-modal without a nested event loop
  return false;
}

// Reads and checks everything before the triangulator is touched, so that a
// refused file leaves the cloud, its edges and its outline as they were.
bool TVarnel_Form::LoadFile(const QString& Path, QString& Error) {
  const std::string path = QFile::encodeName(Path).toStdString();
  formats::TConstraintSet set;
  bool isConstraintSet = false;
  std::string error;
  if (!formats::ReadPointsOrConstraints(path, set, isConstraintSet, error)) {
    Error = QString::fromStdString(error);
    return false;
  }
  std::vector<formats::TInputPoint> points;
  points.swap(set.FreePoints);
  // The constraints and boundary on a triangulator of their own first: a
  // refusal there must not leave the window's one half filled.
  {
    TTriangle trial;
    if (!formats::LoadConstraintSet(set, true, trial, error)) {
      Error = QString::fromStdString(path + ": " + error);
      return false;
    }
  }

  Triangle->ClearPoints();
  Triangle->ClearEdges();
  for (const formats::TInputPoint& p : points) static_cast<void>(Triangle->AddPoint(p.X, p.Y, p.Z));
  if (!formats::LoadConstraintSet(set, true, *Triangle, error)) {
    Error = QString::fromStdString(path + ": " + error);
    return false;
  }
  // The outline names points of the old cloud.
  OutlineIndices->Clear();
  OutlinePoints->Clear();
  FSourceFile = Path;
  FRunPointsPerCell = set.PointsPerCell.value_or(kPointsPerCell);
  FRunEqualHeight = set.EqualHeight.value_or(false);
  FLoadedSegments = formats::ConstraintSegments(set, true);
  SetStatusText(QFileInfo(Path).fileName());
  Redraw();
  return true;
}

void TVarnel_Form::About1Click() {
  if (FBusy) return;
  QMessageBox::about(this, QStringLiteral("About Varnel"),
                     QStringLiteral("Varnel\n\nA planar triangulation engine and its demo window: "
                                    "generate a cloud of 1000 points or open your own points or "
                                    "constraint set, triangulate it, trace its outline."));
}

// --- drawing: fit, background, edges, points, outline ---

QPoint TVarnel_Form::MapPoint(double X, double Y) const {
  return QPoint(WorldToPixel(X, ViewMinX, ViewScale, ViewMarginX),
                WorldToPixel(Y, ViewMinY, ViewScale, ViewMarginY));
}

void TVarnel_Form::Redraw() {
  const TTriPointList& points = Triangle->GetPoints();
  const int32_t count = StoredPointCount(points);
  if (count < 1 && FLoadedSegments.empty()) return;

  ViewMinX = kEmptyMin;
  ViewMinY = kEmptyMin;
  ViewMaxX = kEmptyMax;
  ViewMaxY = kEmptyMax;
  auto extend = [this](double X, double Y) {
    if (X > ViewMaxX) ViewMaxX = X;
    if (X < ViewMinX) ViewMinX = X;
    if (Y > ViewMaxY) ViewMaxY = Y;
    if (Y < ViewMinY) ViewMinY = Y;
  };
  for (int32_t i = 1; i <= count; ++i) {
    const TTriPoint& p = points.Items[static_cast<size_t>(i)];
    extend(p.X, p.Y);
  }
  // A loaded set's lines belong to the picture before the run has made
  // their vertices points.
  for (const auto& [a, b] : FLoadedSegments) {
    extend(a.X, a.Y);
    extend(b.X, b.Y);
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
  DrawLoadedConstraints();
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

// A loaded set's constraint and boundary lines as the edges they become
// (red, width 2), until a run has made edges.
void TVarnel_Form::DrawLoadedConstraints() {
  if (FLoadedSegments.empty()) return;
  TTriEdgeList edges;
  Triangle->GetEdges(edges);
  if (edges.Count > 0) return;
  TCanvas& canvas = PaintBox1->Canvas();
  canvas.Pen.Color = clRed;
  canvas.Pen.Width = 2;
  for (const auto& [a, b] : FLoadedSegments) {
    const QPoint qa = MapPoint(a.X, a.Y);
    const QPoint qb = MapPoint(b.X, b.Y);
    canvas.MoveTo(qa.x(), qa.y());
    canvas.LineTo(qb.x(), qb.y());
  }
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
