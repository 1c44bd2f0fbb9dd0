// _varnel: the compiled half of the Python package varnel. It converts NumPy
// arrays to the plain entry point's spans and its results back to arrays;
// python/varnel/__init__.py turns failures into exceptions.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/varnel.hpp"
#include "formats/las_reader.hpp"
#include "formats/ply_writer.hpp"
#include "tile_geometry.hpp"

namespace py = pybind11;

namespace {

using TCoordinates = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The points as a C-ordered float64 array of shape (n, 2) or (n, 3), copied
// only when the object is not one already.
TCoordinates CoordinatesOf(const py::object& Points) {
  // ensure returns a null array and clears Python's error when the conversion fails, so the test
  // below has to raise a message of its own.
  TCoordinates array = TCoordinates::ensure(Points);
  if (!array) {
    throw py::value_error("points: expected an (n, 2) or (n, 3) array of numbers, got " +
                          std::string(py::str(py::type::of(Points))));
  }
  if (array.ndim() != 2 || (array.shape(1) != 2 && array.shape(1) != 3)) {
    std::string shape;
    for (py::ssize_t i = 0; i < array.ndim(); ++i) {
      shape += (i > 0 ? ", " : "") + std::to_string(array.shape(i));
    }
    // One axis gets the trailing comma of a Python tuple: five numbers in a row are reported as
    // (5,).
    throw py::value_error("points: expected an (n, 2) or (n, 3) array, got shape (" + shape +
                          (array.ndim() == 1 ? ",)" : ")"));
  }
  return array;
}

// The span only borrows the array's memory. Callers hold the array in a local for as long as the
// span is in use, which also covers the stretches without the GIL.
std::span<const double> SpanOf(const TCoordinates& Array) {
  return {Array.data(), static_cast<size_t>(Array.size())};
}

// A NumPy array that owns the vector's storage, without a copy.
template <typename T>
py::array_t<T> ArrayOf(std::vector<T>&& Values, std::vector<py::ssize_t> Shape) {
  // An empty vector may have no storage to hand over, so NumPy allocates the array of that shape,
  // for instance (0, 3).
  if (Values.empty()) return py::array_t<T>(Shape);
  // The vector moves to the heap and the capsule becomes the array's base: its deleter runs when
  // the last array or view using the storage is gone. The pointer must be taken from the moved
  // vector, not from Values.
  auto* owned = new std::vector<T>(std::move(Values));
  py::capsule owner(owned, [](void* P) { delete static_cast<std::vector<T>*>(P); });
  return py::array_t<T>(Shape, owned->data(), owner);
}

// Turns a flat length into rows: 12 indices in 3 columns are 4 triangles. The division drops a
// remainder, so Size should be a multiple of Columns.
py::ssize_t Rows(size_t Size, py::ssize_t Columns) {
  return static_cast<py::ssize_t>(Size) / Columns;
}

// Copies value by value because a Point is a struct, not a row of the array. Columns must be 2 or
// 3: with 2 the Z is dropped, and a wider array would have columns that nothing fills.
py::array_t<double> PointArray(const std::vector<varnel::Point>& Points, py::ssize_t Columns) {
  py::array_t<double> array({static_cast<py::ssize_t>(Points.size()), Columns});
  auto out = array.mutable_unchecked<2>();
  for (size_t i = 0; i < Points.size(); ++i) {
    const auto row = static_cast<py::ssize_t>(i);
    out(row, 0) = Points[i].X;
    out(row, 1) = Points[i].Y;
    if (Columns == 3) out(row, 2) = Points[i].Z;
  }
  return array;
}

// Runs the triangulation without the GIL. Progress (a callable or None)
// gets each new percentage and stops the run by returning False; Ctrl-C
// stops it too. An exception raised there, KeyboardInterrupt included,
// ends the run and is raised again here.
// Each ring an (k, 2) or (k, 3) array-like; z is not read.
varnel::Polygon PolygonOf(const py::list& Rings, double Height) {
  varnel::Polygon polygon;
  polygon.Height = Height;
  for (const py::handle ring : Rings) {
    const TCoordinates coordinates = CoordinatesOf(py::reinterpret_borrow<py::object>(ring));
    const auto rows = static_cast<size_t>(coordinates.shape(0));
    const auto columns = static_cast<size_t>(coordinates.shape(1));
    // Ring sizes are stored as int32, so the length is checked before the cast below could change
    // it.
    if (rows > static_cast<size_t>(INT32_MAX)) throw py::value_error("a ring is too long");
    const double* data = coordinates.data();
    for (size_t i = 0; i < rows; ++i) {
      // Rows are stepped by the ring's own column count, so 2-D and 3-D rings may be mixed in one
      // list.
      polygon.Points.push_back({data[i * columns], data[i * columns + 1], 0.0});
    }
    // The rings lie end to end in Points and only the sizes separate them: rings of 4 and 3 rows
    // give 7 points and the sizes 4, 3. An empty ring still adds its 0.
    polygon.RingSizes.push_back(static_cast<int32_t>(rows));
  }
  return polygon;
}

// Constraints: (rings, height) pairs; Boundary: a list of rings.
py::tuple Triangulate(const py::object& Points, const py::list& Constraints,
                      const py::list& Boundary, bool EqualHeight, int32_t Threads,
                      const py::object& Progress) {
  const TCoordinates coordinates = CoordinatesOf(Points);
  const auto columns = static_cast<py::ssize_t>(coordinates.shape(1));

  // Carries an exception from the progress callback past the library's own code to the rethrow
  // below.
  std::exception_ptr raised;
  varnel::TriangulateOptions options;
  for (const py::handle item : Constraints) {
    const auto pair = py::reinterpret_borrow<py::tuple>(item);
    options.Constraints.push_back(PolygonOf(pair[0].cast<py::list>(), pair[1].cast<double>()));
  }
  options.Boundary = PolygonOf(Boundary, 0.0);
  options.EqualHeight = EqualHeight;
  options.Threads = Threads;
  // Called at most once a percent, so taking the GIL there costs nothing.
  options.Progress = [&Progress, &raised](int32_t Percent) {
    // The run goes on without the GIL, and no Python object may be touched, nor a signal handler
    // run, before it is taken back.
    py::gil_scoped_acquire gil;
    try {
      // A nonzero result means that a signal handler has set a Python exception; error_already_set
      // takes it over, and the catch below stores it.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      // Only the object False stops the run. A callback that returns nothing, and so None, or a 0
      // lets it go on.
      if (!Progress.is_none() && Progress(Percent).ptr() == Py_False) return false;
      return true;
    } catch (...) {
      // The exception is kept and turned into a plain stop, so that it does not unwind through the
      // triangulation.
      raised = std::current_exception();
      return false;
    }
  };

  // Declared outside the block so that the result outlives it; the closing brace takes the GIL
  // back before any Python object is built.
  varnel::Mesh mesh;
  {
    py::gil_scoped_release release;
    mesh = varnel::Triangulate(SpanOf(coordinates), static_cast<size_t>(columns), options);
  }
  // Comes before the results are converted: when the callback raised, the caller gets that
  // exception and not a tuple with a status.
  if (raised) std::rethrow_exception(raised);

  py::array_t<double> points = PointArray(mesh.Points, columns);
  // The counts are taken before ArrayOf empties the vectors, whose sizes would no longer tell the
  // shape.
  const py::ssize_t triangles = Rows(mesh.Triangles.size(), 3);
  const py::ssize_t edges = Rows(mesh.Edges.size(), 2);
  const auto excluded = static_cast<py::ssize_t>(mesh.Excluded.size());
  // Bad input or a stopped run is not raised here; it travels as status and message beside the
  // arrays.
  return py::make_tuple(
      mesh.Status, mesh.Message, points, ArrayOf(std::move(mesh.Triangles), {triangles, 3}),
      ArrayOf(std::move(mesh.Edges), {edges, 2}), ArrayOf(std::move(mesh.Excluded), {excluded}));
}

py::tuple Outline(const py::object& Points) {
  const TCoordinates coordinates = CoordinatesOf(Points);
  varnel::OutlineResult result;
  {
    py::gil_scoped_release release;
    result = varnel::Outline(SpanOf(coordinates), static_cast<size_t>(coordinates.shape(1)));
  }
  // Read first, since the ring's storage is handed to the array in the next statement.
  const auto count = static_cast<py::ssize_t>(result.Ring.size());
  return py::make_tuple(result.Status, result.Message, ArrayOf(std::move(result.Ring), {count}));
}

py::tuple Crossings(const py::iterable& Polylines) {
  std::vector<varnel::Point> vertices;
  std::vector<int32_t> sizes;
  for (const py::handle line : Polylines) {
    const TCoordinates coordinates = CoordinatesOf(py::reinterpret_borrow<py::object>(line));
    const auto rows = static_cast<size_t>(coordinates.shape(0));
    const auto columns = static_cast<size_t>(coordinates.shape(1));
    // Sizes go to FindCrossings as int32, so a longer line is refused before the cast.
    if (rows > static_cast<size_t>(INT32_MAX)) throw py::value_error("a polyline is too long");
    const double* data = coordinates.data();
    for (size_t i = 0; i < rows; ++i)
      vertices.push_back({data[i * columns], data[i * columns + 1]});
    // All lines share one vertex list and the sizes mark where each ends; without them the last
    // vertex of one line would seem joined to the first of the next.
    sizes.push_back(static_cast<int32_t>(rows));
  }
  varnel::CrossingsResult result;
  {
    py::gil_scoped_release release;
    result = varnel::FindCrossings(vertices, sizes);
  }
  // The result has two columns whatever the input had, so a third input column is accepted but
  // leaves no trace in the points returned.
  py::array_t<double> points({static_cast<py::ssize_t>(result.Points.size()), py::ssize_t{2}});
  auto out = points.mutable_unchecked<2>();
  for (size_t i = 0; i < result.Points.size(); ++i) {
    out(static_cast<py::ssize_t>(i), 0) = result.Points[i].X;
    out(static_cast<py::ssize_t>(i), 1) = result.Points[i].Y;
  }
  return py::make_tuple(result.Status, result.Message, points);
}

py::tuple ReadLas(const std::string& Path) {
  std::vector<varnel::Point> points;
  std::string error;
  bool read = false;
  {
    // Path is already a C++ string and the outputs are C++ objects, so reading the file needs no
    // GIL and other Python threads can run meanwhile.
    py::gil_scoped_release release;
    read = varnel::formats::ReadLasFile(Path, points, error);
  }
  // A failed read raises nothing here: the flag and the error text go back along with whatever
  // points the vector holds.
  return py::make_tuple(read, error, PointArray(points, 3));
}

// ------------------------------------------------- a tile's triangles

using TIndices = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;
using TFlags = py::array_t<bool, py::array::c_style | py::array::forcecast>;

// Takes the base array type so that it serves coordinates and indices alike; one axis of 7 prints
// as (7,).
std::string ShapeText(const py::array& Array) {
  std::string shape;
  for (py::ssize_t i = 0; i < Array.ndim(); ++i) {
    shape += (i > 0 ? ", " : "") + std::to_string(Array.shape(i));
  }
  return "(" + shape + (Array.ndim() == 1 ? ",)" : ")");
}

// A tile's points: an (n, 2) float64 array.
TCoordinates XyOf(const py::object& Points) {
  TCoordinates array = TCoordinates::ensure(Points);
  // Stricter than CoordinatesOf: the tile functions step two doubles a point, so with a third
  // column they would take z for the next point's x.
  if (!array || array.ndim() != 2 || array.shape(1) != 2) {
    throw py::value_error("xy: expected an (n, 2) array of numbers" +
                          (array ? ", got shape " + ShapeText(array) : std::string()));
  }
  return array;
}

// An (m, 3) array of indices into Count points, or (Rows = false) a flat one.
TIndices IndicesOf(const py::object& Values, py::ssize_t Count, const char* Name,
                   bool Rows = true) {
  TIndices array = TIndices::ensure(Values);
  if (!array || (Rows ? array.ndim() != 2 || array.shape(1) != 3 : array.ndim() != 1)) {
    throw py::value_error(std::string(Name) + ": expected " +
                          (Rows ? "an (m, 3) array" : "a flat array") + " of integers" +
                          (array ? ", got shape " + ShapeText(array) : std::string()));
  }
  const int64_t* data = array.data();
  for (py::ssize_t i = 0; i < array.size(); ++i) {
    // Tests the converted int64 values, not the caller's originals. With Count 4, the values 0 to
    // 3 pass, while -1 and 4 raise an error that names the value.
    if (Count >= 0 && (data[i] < 0 || data[i] >= Count)) {
      throw py::value_error(std::string(Name) + ": index " + std::to_string(data[i]) +
                            " is not one of the " + std::to_string(Count) + " points");
    }
  }
  return array;
}

// Flattens the rows: triangle t takes places 3t to 3t + 2, the layout the half-edge numbers are
// built on.
std::span<const int64_t> SpanOf(const TIndices& Array) {
  return {Array.data(), static_cast<size_t>(Array.size())};
}

// Copies instead of handing over the bytes, because NumPy would take a uint8 array as indices
// where a bool array works as a mask.
py::array_t<bool> FlagArray(const std::vector<uint8_t>& Flags) {
  py::array_t<bool> array(static_cast<py::ssize_t>(Flags.size()));
  bool* out = array.mutable_data();
  for (size_t i = 0; i < Flags.size(); ++i) out[i] = Flags[i] != 0;
  return array;
}

// Faulty connectivity comes back as the error text, the first item of the tuple, while malformed
// arrays raise ValueError before the work starts. When the text is not empty, no circle test has
// run, so the last two items say nothing about the mesh.
py::tuple TileHalfEdges(const py::object& Points, const py::object& Triangles) {
  const TCoordinates xy = XyOf(Points);
  const TIndices tri = IndicesOf(Triangles, xy.shape(0), "triangles");
  varnel::tiles::HalfEdges result;
  {
    // Safe to drop the GIL here only because the work uses spans and C++ vectors; the locals xy
    // and tri keep the memory alive.
    py::gil_scoped_release release;
    result = varnel::tiles::PairHalfEdges(SpanOf(xy), SpanOf(tri));
  }
  const auto halves = static_cast<py::ssize_t>(result.Twin.size());
  const auto undecided = static_cast<py::ssize_t>(result.Undecided.size());
  return py::make_tuple(result.Error, ArrayOf(std::move(result.Twin), {halves}), result.NotDelaunay,
                        ArrayOf(std::move(result.Undecided), {undecided}));
}

py::tuple TileCircles(const py::object& Points, const py::object& Triangles) {
  const TCoordinates xy = XyOf(Points);
  const TIndices tri = IndicesOf(Triangles, xy.shape(0), "triangles");
  varnel::tiles::Circles result;
  {
    py::gil_scoped_release release;
    result = varnel::tiles::CirclesOf(SpanOf(xy), SpanOf(tri));
  }
  // All four vectors have one entry a triangle, so one count, read before they are moved, shapes
  // them all.
  const auto m = static_cast<py::ssize_t>(result.R.size());
  return py::make_tuple(ArrayOf(std::move(result.X), {m}), ArrayOf(std::move(result.Y), {m}),
                        ArrayOf(std::move(result.R), {m}), ArrayOf(std::move(result.Slack), {m}));
}

py::array_t<bool> TileMeets(const py::object& Points, const py::object& Triangles,
                            const std::array<double, 4>& Rect) {
  const TCoordinates xy = XyOf(Points);
  const TIndices tri = IndicesOf(Triangles, xy.shape(0), "triangles");
  // MeetRect wants a reference to a plain array of four. The order is x0, x1, y0, y1, not two
  // corner points: the unit square is 0, 1, 0, 1.
  const double rect[4] = {Rect[0], Rect[1], Rect[2], Rect[3]};
  std::vector<uint8_t> meets;
  {
    py::gil_scoped_release release;
    meets = varnel::tiles::MeetRect(SpanOf(xy), SpanOf(tri), rect);
  }
  return FlagArray(meets);
}

py::array_t<int64_t> TileOwned(const py::object& Points, const py::object& Triangles,
                               const py::object& Global, const py::object& Keep,
                               const py::object& Xs, const py::object& Ys, int64_t Cols,
                               int64_t Tile) {
  const TCoordinates xy = XyOf(Points);
  const TIndices tri = IndicesOf(Triangles, xy.shape(0), "triangles");
  // Global indices number points beyond this tile and may well exceed its n, so -1 leaves them
  // unchecked; they are compared and returned, never used as positions.
  const TIndices global = IndicesOf(Global, -1, "gidx", false);
  // OwnedTriangles looks up Global by local corner number, so a shorter array would be read past
  // its end.
  if (global.shape(0) != xy.shape(0)) {
    throw py::value_error("gidx: expected one global index a point, got " +
                          std::to_string(global.shape(0)) + " for " + std::to_string(xy.shape(0)) +
                          " points");
  }
  // Left as it is for None, it holds no flags; its span is then empty, which OwnedTriangles takes
  // as keeping every triangle.
  TFlags keep;
  if (!Keep.is_none()) {
    keep = TFlags::ensure(Keep);
    // One flag for each row of triangles, not for each index, since Keep is read at t.
    if (!keep || keep.ndim() != 1 || keep.shape(0) != tri.shape(0)) {
      throw py::value_error("keep: expected one flag a triangle");
    }
  }
  using TLines = py::array_t<double, py::array::c_style | py::array::forcecast>;
  const TLines xs = TLines::ensure(Xs), ys = TLines::ensure(Ys);
  // Three columns have two inner lines. A different Cols would make row * Cols + column give two
  // cells the same number or leave gaps. The number of rows is not passed, so ys is checked only
  // for being flat.
  if (!xs || !ys || xs.ndim() != 1 || ys.ndim() != 1 || Cols != xs.shape(0) + 1) {
    throw py::value_error("grid: expected the inner lines of cols columns and of the rows");
  }
  // The grid only points into xs and ys, which therefore have to stay alive until OwnedTriangles
  // returns.
  const varnel::tiles::GridLines grid{{xs.data(), static_cast<size_t>(xs.size())},
                                      {ys.data(), static_cast<size_t>(ys.size())},
                                      Cols};
  std::vector<int64_t> owned;
  {
    py::gil_scoped_release release;
    owned = varnel::tiles::OwnedTriangles(
        SpanOf(xy), SpanOf(tri), SpanOf(global),
        keep ? std::span<const bool>(keep.data(), static_cast<size_t>(keep.size()))
             : std::span<const bool>(),
        grid, Tile);
  }
  // Three indices were pushed for each triangle owned, so the division is exact; a tile that owns
  // none gives a (0, 3) array.
  const py::ssize_t rows = Rows(owned.size(), 3);
  return ArrayOf(std::move(owned), {rows, 3});
}

py::array_t<int64_t> CountingOrderOf(const py::object& Keys, int64_t Count) {
  // Must come first: IndicesOf reads a negative count as no check at all, and the cast to size_t
  // below would make it enormous.
  if (Count < 0) throw py::value_error("count: expected at least 0");
  // Each key becomes a position in the table of counts, so the range check here is what keeps
  // CountingOrder within its arrays.
  const TIndices keys = IndicesOf(Keys, Count, "keys", false);
  std::vector<int64_t> order;
  {
    py::gil_scoped_release release;
    order = varnel::tiles::CountingOrder(SpanOf(keys), static_cast<size_t>(Count));
  }
  const auto n = static_cast<py::ssize_t>(order.size());
  return ArrayOf(std::move(order), {n});
}

py::array_t<bool> RepeatedOf(const py::object& Global, const py::object& Points) {
  const TCoordinates xy = XyOf(Points);
  const TIndices global = IndicesOf(Global, -1, "gidx", false);
  // Repeated takes its number of points from gidx and reads that many pairs of xy, so the lengths
  // must agree.
  if (global.shape(0) != xy.shape(0)) {
    throw py::value_error("gidx: expected one global index a point");
  }
  std::vector<uint8_t> repeated;
  {
    py::gil_scoped_release release;
    repeated = varnel::tiles::Repeated(SpanOf(xy), SpanOf(global));
  }
  return FlagArray(repeated);
}

py::array_t<bool> OutsideRingOf(const py::object& Points, const py::object& Ring) {
  const TCoordinates xy = XyOf(Points), ring = XyOf(Ring);
  // With no corners at all the edge loop would never run and every point would pass as inside.
  // Convexity and counter-clockwise order are not checked; they remain the caller's duty.
  if (ring.shape(0) < 3) throw py::value_error("ring: expected at least three corners");
  std::vector<uint8_t> outside;
  {
    py::gil_scoped_release release;
    outside = varnel::tiles::OutsideRing(SpanOf(xy), SpanOf(ring));
  }
  return FlagArray(outside);
}

// A binary PLY file's bytes: the (n, 3) points and (m, 3) triangles.
py::bytes PlyOf(const py::object& Points, const py::object& Triangles) {
  const TCoordinates coordinates = CoordinatesOf(Points);
  const auto count = coordinates.shape(0);
  const auto columns = static_cast<size_t>(coordinates.shape(1));
  const TIndices tri = IndicesOf(Triangles, count, "triangles");
  // Faces are written as int32. The indices are already known to be below count, so limiting count
  // is enough for the narrowing cast further down to keep every value.
  if (count > INT32_MAX) throw py::value_error("points: too many for a PLY file's int32 faces");
  std::string bytes;
  {
    // Covers the copying as well as the writing: only raw data pointers of arrays held by this
    // frame are read, and no reference count changes.
    py::gil_scoped_release release;
    std::vector<varnel::Point> points(static_cast<size_t>(count));
    const double* data = coordinates.data();
    for (size_t i = 0; i < points.size(); ++i) {
      // Points without a third column get z = 0, so the file has three coordinates a point either
      // way.
      points[i] = {data[i * columns], data[i * columns + 1],
                   columns == 3 ? data[i * columns + 2] : 0.0};
    }
    std::vector<int32_t> faces(static_cast<size_t>(tri.size()));
    for (size_t i = 0; i < faces.size(); ++i) faces[i] = static_cast<int32_t>(tri.data()[i]);
    bytes = varnel::formats::PlyBytes(points, faces);
  }
  // Made after the GIL is back, and as bytes rather than str, because binary data is in general
  // not valid UTF-8.
  return py::bytes(bytes);
}

}  // namespace

PYBIND11_MODULE(_varnel, m) {
  m.doc() = "The compiled half of varnel; use the functions of the varnel package.";

  // The result tuples contain a RunStatus, and pybind11 can convert one only if the type is
  // registered; without this, triangulate, outline and crossings would fail as they return.
  py::enum_<varnel::RunStatus>(m, "RunStatus")
      .value("DONE", varnel::RunStatus::kDone)
      .value("BAD_INPUT", varnel::RunStatus::kBadInput)
      .value("TOO_FEW_POINTS", varnel::RunStatus::kTooFewPoints)
      .value("DEGENERATE", varnel::RunStatus::kDegenerate)
      .value("STOPPED", varnel::RunStatus::kStopped)
      .value("OUT_OF_MEMORY", varnel::RunStatus::kOutOfMemory);

  // The py::arg names are matched to the C++ parameters by position, so a change of order in a
  // function must be repeated here.
  m.def("triangulate", &Triangulate, py::arg("points"), py::arg("constraints"), py::arg("boundary"),
        py::arg("equal_height"), py::arg("threads"), py::arg("progress"),
        "(status, message, points, triangles, edges, excluded)");
  m.def("crossings", &Crossings, py::arg("polylines"), "(status, message, points)");
  m.def("read_las", &ReadLas, py::arg("path"), "(read, error, points)");
  m.def("outline", &Outline, py::arg("points"), "(status, message, ring)");
  // The points come from C++ as a vector, so the lambda supplies the column count that PointArray
  // needs.
  m.def(
      "demo_points", [] { return PointArray(varnel::DemoPoints(), 3); },
      "The demo window's cloud as a (1000, 3) float64 array.");

  m.def("tile_half_edges", &TileHalfEdges, py::arg("xy"), py::arg("triangles"),
        "(error, twin, not_delaunay, undecided half-edges)");
  m.def("tile_circles", &TileCircles, py::arg("xy"), py::arg("triangles"),
        "(centre x, centre y, radius, slack)");
  m.def("tile_meets", &TileMeets, py::arg("xy"), py::arg("triangles"), py::arg("rect"));
  m.def("tile_owned", &TileOwned, py::arg("xy"), py::arg("triangles"), py::arg("gidx"),
        py::arg("keep"), py::arg("xs"), py::arg("ys"), py::arg("cols"), py::arg("tile"),
        "(k, 3) int64 global indices of the kept triangles the tile owns");
  m.def("ply_bytes", &PlyOf, py::arg("points"), py::arg("triangles"));
  m.def("counting_order", &CountingOrderOf, py::arg("keys"), py::arg("count"),
        "The stable order of int keys in [0, count)");
  m.def("outside_ring", &OutsideRingOf, py::arg("xy"), py::arg("ring"),
        "Which points are not strictly inside the convex counter-clockwise ring");
  // Takes gidx before xy, unlike the other tile functions; positional callers depend on this
  // order.
  m.def("repeated_points", &RepeatedOf, py::arg("gidx"), py::arg("xy"),
        "Which points repeat the x, y of one of lower global index");
  // Hands Python the very constants the C++ filters use, so that both sides can decide with equal
  // bounds and a changed value needs editing in one place.
  constexpr varnel::tiles::Bounds bounds = varnel::tiles::kBounds;
  py::dict tile_bounds;
  tile_bounds["eps"] = bounds.Eps;
  tile_bounds["circle_margin"] = bounds.CircleMargin;
  tile_bounds["thin"] = bounds.Thin;
  tile_bounds["incircle"] = bounds.Incircle;
  tile_bounds["orient"] = bounds.Orient;
  m.attr("tile_bounds") = tile_bounds;
}
