// varnel-cli's commands on a LAS file: the same mesh, byte for byte in
// every output file, as the same points given as text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/lcg_random.hpp"
#include "tests/formats/las_bytes.hpp"
#include "tools/commands.hpp"

namespace varnel::formats {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which is why the test also checks that
// the outputs are not empty. Binary mode keeps the bytes unchanged.
std::string Slurp(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is closed when the function returns, so the file is complete before a command opens
// it.
void Write(const fs::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out << Bytes;
}

// The result lines but the time.
std::string Results(const std::string& Out) {
  std::istringstream in(Out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // The elapsed time differs from run to run and would spoil the comparison of the two outputs.
    if (line.rfind("time_ms:", 0) != 0) kept += line + '\n';
  }
  return kept;
}

TEST(LasCli, LasFileTriangulatesLikeTheSamePointsInText) {
  // The process id in the folder's name keeps test processes that run at the same time out of each
  // other's files.
  const fs::path dir = fs::temp_directory_path() / ("varnel_las_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // Steps of 2^-10 from a projected origin: exact in the LAS records, in
  // binary and in ten decimals of text.
  testing::TLasLayout layout;
  layout.Minor = 4;
  layout.Format = 7;
  // 36 bytes is the length of a format 7 record without extra bytes.
  layout.RecordLength = 36;
  for (double& s : layout.Scale) s = 1.0 / 1024;
  layout.Offset[0] = 500000;
  layout.Offset[1] = 4000000;
  // Repeats the layout's scale and offset by hand, so the two must change together. A raw X of 1
  // is printed as 500000.0009765625, which uses all ten decimals.
  auto lineOf = [](const testing::TLasRecord& R) {
    char line[128];
    std::snprintf(line, sizeof line, "%.10f %.10f %.10f\n", 500000 + R.X / 1024.0,
                  4000000 + R.Y / 1024.0, R.Z / 1024.0);
    return std::string(line);
  };
  std::vector<testing::TLasRecord> records;
  TLcgRandom rng(77);
  for (int i = 0; i < 3000; ++i) {
    records.push_back({static_cast<int32_t>(rng.Random(1u << 20)),
                       static_cast<int32_t>(rng.Random(1u << 20)),
                       static_cast<int32_t>(rng.Random(1u << 16))});
  }
  // The copy brings the count to 3001, and the results below must report it as the one excluded
  // point.
  records.push_back(records[5]);  // a duplicate, excluded in both
  std::string text = "# the same points as cloud.las\n";
  for (const testing::TLasRecord& r : records) text += lineOf(r);
  const std::vector<uint8_t> las = testing::LasBytes(layout, records);
  Write(dir / "cloud.las", std::string(las.begin(), las.end()));
  Write(dir / "cloud.txt", text);

  std::string results[2];
  std::string files[2][3];
  const char* inputs[2] = {"cloud.las", "cloud.txt"};
  for (int k = 0; k < 2; ++k) {
    cli::TTriangulateOptions options;
    options.Input.InFile = (dir / inputs[k]).string();
    options.EdgesFile = (dir / (std::string(inputs[k]) + ".edges")).string();
    options.ObjFile = (dir / (std::string(inputs[k]) + ".obj")).string();
    options.PlyFile = (dir / (std::string(inputs[k]) + ".ply")).string();
    std::ostringstream out, err;
    // The assertion ends the test on a failed run, before the output files are read, and shows the
    // command's own error text.
    ASSERT_EQ(cli::RunTriangulate(options, out, err), 0) << err.str();
    results[k] = Results(out.str());
    files[k][0] = Slurp(options.EdgesFile);
    files[k][1] = Slurp(options.ObjFile);
    files[k][2] = Slurp(options.PlyFile);
  }
  EXPECT_NE(results[0].find("points: 3001\nexcluded: 1\n"), std::string::npos) << results[0];
  EXPECT_EQ(results[0], results[1]);
  for (int f = 0; f < 3; ++f) {
    // Two missing files would both read as empty and compare equal, so content is required first.
    EXPECT_FALSE(files[0][f].empty());
    // The comparison is made inside EXPECT_TRUE so that a difference does not print two whole
    // files, one of them binary, into the log.
    EXPECT_TRUE(files[0][f] == files[1][f]) << "output file " << f << " differs";
  }
  EXPECT_EQ(files[0][2].rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);

  // A broken LAS file stops the run with the reader's message, naming it.
  Write(dir / "cut.las", std::string(las.begin(), las.end() - 1));
  // The cut file lacks only its last byte, while its header still promises 3001 points. The run
  // has to end with code 1 and not with a mesh of the 3000 whole records.
  cli::TTriangulateOptions broken;
  broken.Input.InFile = (dir / "cut.las").string();
  std::ostringstream out, err;
  EXPECT_EQ(cli::RunTriangulate(broken, out, err), 1);
  EXPECT_NE(err.str().find("cut.las: the header announces 3001 points"), std::string::npos)
      << err.str();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel::formats
