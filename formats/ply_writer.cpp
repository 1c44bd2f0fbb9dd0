/*
 * Builds a whole binary PLY file in one string: a text header, then the vertices, then the faces.
 * The body has no separators, so the counts and property types in the header must match exactly
 * what is appended after it. Both overloads share the same helpers and differ in their input and
 * in whether point numbers start at 0 or 1. Indices are written without a range check.
 */
#include "formats/ply_writer.hpp"

#include <bit>

namespace varnel::formats {
namespace {

// Emits the low byte first on any host: 1 becomes 01 00 00 00.
void PutU32(std::string& Out, uint32_t V) {
  for (int shift = 0; shift < 32; shift += 8) Out.push_back(static_cast<char>((V >> shift) & 0xFF));
}

void PutF64(std::string& Out, double V) {
  const auto bits = std::bit_cast<uint64_t>(V);
  PutU32(Out, static_cast<uint32_t>(bits));
  PutU32(Out, static_cast<uint32_t>(bits >> 32));
}

std::string Header(size_t Vertices, size_t Faces) {
  return "ply\n"
         "format binary_little_endian 1.0\n"
         "comment made by varnel\n"
         "element vertex " +
         std::to_string(Vertices) +
         "\n"
         "property double x\n"
         "property double y\n"
         "property double z\n"
         "element face " +
         std::to_string(Faces) +
         "\n"
         "property list uchar int vertex_indices\n"
         "end_header\n";
}

// These sizes feed reserve alone; they follow the header's property types.
constexpr size_t kVertexBytes = 3 * 8;
constexpr size_t kFaceBytes = 1 + 3 * 4;

void PutFace(std::string& Out, int32_t A, int32_t B, int32_t C) {
  // The uchar list length that precedes the three indices.
  Out.push_back(3);
  PutU32(Out, std::bit_cast<uint32_t>(A));
  PutU32(Out, std::bit_cast<uint32_t>(B));
  PutU32(Out, std::bit_cast<uint32_t>(C));
}

}  // namespace

std::string PlyBytes(std::span<const Point> Points, std::span<const int32_t> Triangles) {
  // An incomplete triple at the end is dropped: 7 indices give 2 faces.
  const size_t faces = Triangles.size() / 3;
  std::string out = Header(Points.size(), faces);
  out.reserve(out.size() + Points.size() * kVertexBytes + faces * kFaceBytes);
  for (const Point& p : Points) {
    PutF64(out, p.X);
    PutF64(out, p.Y);
    PutF64(out, p.Z);
  }
  for (size_t t = 0; t < faces; ++t) {
    PutFace(out, Triangles[3 * t], Triangles[3 * t + 1], Triangles[3 * t + 2]);
  }
  return out;
}

std::string PlyBytes(const TTriPointList& Points, const std::vector<TTriFace>& Faces) {
  // A negative Count would turn into a huge size_t, so it becomes 0.
  const auto count = static_cast<size_t>(Points.Count > 0 ? Points.Count : 0);
  std::string out = Header(count, Faces.size());
  out.reserve(out.size() + count * kVertexBytes + Faces.size() * kFaceBytes);
  // Points are numbered from 1, so slot 0 of Items is skipped.
  for (size_t i = 1; i <= count; ++i) {
    const TTriPoint& p = Points.Items[i];
    PutF64(out, p.X);
    PutF64(out, p.Y);
    PutF64(out, p.Z);
  }
  // Point n was written as vertex n - 1, so face 1, 2, 3 becomes 0, 1, 2.
  for (const TTriFace& f : Faces) PutFace(out, f.A - 1, f.B - 1, f.C - 1);
  return out;
}

}  // namespace varnel::formats
