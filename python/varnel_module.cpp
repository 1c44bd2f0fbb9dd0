// _varnel: the compiled half of the Python package varnel. It converts NumPy
// arrays to the plain entry point's spans and its results back to arrays;
// python/varnel/__init__.py turns failures into exceptions.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/varnel.hpp"
#include "formats/las_reader.hpp"

namespace py = pybind11;

namespace {

using TCoordinates = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The points as a C-ordered float64 array of shape (n, 2) or (n, 3), copied
// only when the object is not one already.
TCoordinates CoordinatesOf(const py::object& Points) {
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
    throw py::value_error("points: expected an (n, 2) or (n, 3) array, got shape (" + shape +
                          (array.ndim() == 1 ? ",)" : ")"));
  }
  return array;
}

std::span<const double> SpanOf(const TCoordinates& Array) {
  return {Array.data(), static_cast<size_t>(Array.size())};
}

// A NumPy array that owns the vector's storage, without a copy.
template <typename T>
py::array_t<T> ArrayOf(std::vector<T>&& Values, std::vector<py::ssize_t> Shape) {
  if (Values.empty()) return py::array_t<T>(Shape);
  auto* owned = new std::vector<T>(std::move(Values));
  py::capsule owner(owned, [](void* P) { delete static_cast<std::vector<T>*>(P); });
  return py::array_t<T>(Shape, owned->data(), owner);
}

py::ssize_t Rows(size_t Size, py::ssize_t Columns) {
  return static_cast<py::ssize_t>(Size) / Columns;
}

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
    if (rows > static_cast<size_t>(INT32_MAX)) throw py::value_error("a ring is too long");
    const double* data = coordinates.data();
    for (size_t i = 0; i < rows; ++i) {
      polygon.Points.push_back({data[i * columns], data[i * columns + 1], 0.0});
    }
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
    py::gil_scoped_acquire gil;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!Progress.is_none() && Progress(Percent).ptr() == Py_False) return false;
      return true;
    } catch (...) {
      raised = std::current_exception();
      return false;
    }
  };

  varnel::Mesh mesh;
  {
    py::gil_scoped_release release;
    mesh = varnel::Triangulate(SpanOf(coordinates), static_cast<size_t>(columns), options);
  }
  if (raised) std::rethrow_exception(raised);

  py::array_t<double> points = PointArray(mesh.Points, columns);
  const py::ssize_t triangles = Rows(mesh.Triangles.size(), 3);
  const py::ssize_t edges = Rows(mesh.Edges.size(), 2);
  const auto excluded = static_cast<py::ssize_t>(mesh.Excluded.size());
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
    if (rows > static_cast<size_t>(INT32_MAX)) throw py::value_error("a polyline is too long");
    const double* data = coordinates.data();
    for (size_t i = 0; i < rows; ++i)
      vertices.push_back({data[i * columns], data[i * columns + 1]});
    sizes.push_back(static_cast<int32_t>(rows));
  }
  varnel::CrossingsResult result;
  {
    py::gil_scoped_release release;
    result = varnel::FindCrossings(vertices, sizes);
  }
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
    py::gil_scoped_release release;
    read = varnel::formats::ReadLasFile(Path, points, error);
  }
  return py::make_tuple(read, error, PointArray(points, 3));
}

}  // namespace

PYBIND11_MODULE(_varnel, m) {
  m.doc() = "The compiled half of varnel; use the functions of the varnel package.";

  py::enum_<varnel::RunStatus>(m, "RunStatus")
      .value("DONE", varnel::RunStatus::kDone)
      .value("BAD_INPUT", varnel::RunStatus::kBadInput)
      .value("TOO_FEW_POINTS", varnel::RunStatus::kTooFewPoints)
      .value("DEGENERATE", varnel::RunStatus::kDegenerate)
      .value("STOPPED", varnel::RunStatus::kStopped)
      .value("OUT_OF_MEMORY", varnel::RunStatus::kOutOfMemory);

  m.def("triangulate", &Triangulate, py::arg("points"), py::arg("constraints"), py::arg("boundary"),
        py::arg("equal_height"), py::arg("threads"), py::arg("progress"),
        "(status, message, points, triangles, edges, excluded)");
  m.def("crossings", &Crossings, py::arg("polylines"), "(status, message, points)");
  m.def("read_las", &ReadLas, py::arg("path"), "(read, error, points)");
  m.def("outline", &Outline, py::arg("points"), "(status, message, ring)");
  m.def(
      "demo_points", [] { return PointArray(varnel::DemoPoints(), 3); },
      "The demo window's cloud as a (1000, 3) float64 array.");
}
