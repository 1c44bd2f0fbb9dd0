#pragma once
// Helpers shared by the triangulator tests: point clouds, fixtures and a
// progress reporter that records what the driver tells it.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/lcg_random.hpp"
#include "engine/progress.hpp"
#include "engine/triangle.hpp"

namespace varnel::test {

struct TPoint3 {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

class TRecordingProgress final : public IProgress {
 public:
  int32_t GetMin() override { return 0; }
  void SetMin(int32_t value) override { Mins.push_back(value); }
  int32_t GetMax() override { return 100; }
  void SetMax(int32_t value) override { Maxes.push_back(value); }
  int32_t GetPosition() override { return Positions.empty() ? 0 : Positions.back(); }
  void SetPosition(int32_t value) override { Positions.push_back(value); }
  void Refresh() override {}
  void SetStop(bool value) override { Stop = value; }
  bool GetStop() override {
    ++StopQueries;
    return Stop;
  }

  std::vector<int32_t> Mins;
  std::vector<int32_t> Maxes;
  std::vector<int32_t> Positions;
  int StopQueries = 0;
  bool Stop = false;
};

// A checker report's counts as "name: value" lines, for failure messages.
template <typename TReport>
std::string DescribeCounts(const TReport& Report) {
  std::string s;
  for (const auto& [name, value] : Report.Counts()) s += name + ": " + std::to_string(value) + "\n";
  return s;
}

inline void LoadDemoCloud(TTriangle& t) {
  GenerateDemoCloud([&](double x, double y, double z) { static_cast<void>(t.AddPoint(x, y, z)); });
}

inline void LoadPoints(TTriangle& t, const std::vector<TPoint3>& points) {
  for (const TPoint3& p : points) static_cast<void>(t.AddPoint(p.X, p.Y, p.Z));
}

// "x y z" per line; empty vector when the file cannot be read.
inline std::vector<TPoint3> ReadFixture(const std::string& name) {
  std::vector<TPoint3> points;
  std::ifstream in(std::string(VARNEL_FIXTURE_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TPoint3 p;
    if (fields >> p.X >> p.Y >> p.Z) points.push_back(p);
  }
  return points;
}

// Uniform in [0, w] x [0, h] with 30-bit resolution.
inline std::vector<TPoint3> UniformCloud(int n, uint32_t seed, double w = 499, double h = 299) {
  TLcgRandom rng(seed);
  std::vector<TPoint3> points;
  points.reserve(static_cast<size_t>(n));
  const double scale = 1.0 / static_cast<double>(1u << 30);
  for (int i = 0; i < n; ++i) {
    const double x = rng.Random(1u << 30) * scale * w;
    const double y = rng.Random(1u << 30) * scale * h;
    points.push_back(TPoint3{x, y, 0});
  }
  return points;
}

inline bool RunDefault(TTriangle& t, IProgress* progress = nullptr) {
  static_cast<void>(t.SetParams(20, 1, false, true, true));
  int32_t crossings = 0;
  return t.Triangulate(crossings, progress);
}

}  // namespace varnel::test
