/*
 * Triangulates the demo points through the public header, then prints the mesh's size and first
 * triangle, or the error.
 */
#include <cstdint>
#include <cstdio>
#include <vector>

#include "api/varnel.hpp"

int main() {
  const std::vector<varnel::Point> points = varnel::DemoPoints();  // or your own x, y, z
  const varnel::Mesh mesh = varnel::Triangulate(points);
  if (!mesh.Ok()) {
    std::fprintf(stderr, "%s\n", mesh.Message.c_str());
    return 1;
  }
  std::printf("%zu triangles, %zu edges\n", mesh.TriangleCount(), mesh.EdgeCount());
  // Corners lie flat, three indices to a triangle, so this needs at least one triangle.
  const int32_t* first = &mesh.Triangles[0];  // 0-based, counter-clockwise
  std::printf("first: %d %d %d\n", first[0], first[1], first[2]);
}
