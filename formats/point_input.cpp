#include "formats/point_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/lcg_random.hpp"
#include "formats/las_reader.hpp"
#include "formats/text_file.hpp"

namespace varnel::formats {

bool ParseNumber(std::string_view Token, double& Value, std::string& Problem, bool AllowNonFinite) {
  std::string_view digits = Token;
  // from_chars takes no leading '+', which people do write.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') {
    digits.remove_prefix(1);
  }
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const auto result = std::from_chars(first, last, Value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    Problem = "number out of range: " + Quoted(Token);
    return false;
  }
  if (result.ec != std::errc{} || result.ptr != last) {
    Problem = "not a number: " + Quoted(Token);
    return false;
  }
  if (!AllowNonFinite && !std::isfinite(Value)) {
    Problem = "not a finite number: " + Quoted(Token);
    return false;
  }
  return true;
}

bool ParsePointLine(std::string_view Line, TInputPoint& Point, bool& IsPoint,
                    std::string& Problem) {
  IsPoint = false;
  // A '#' starts a comment, at the start of a line or after the numbers.
  Line = Line.substr(0, Line.find('#'));
  std::string_view tokens[3];
  size_t count = 0;
  size_t fields = 0;
  size_t i = 0;
  while (true) {
    while (i < Line.size() && IsBlank(Line[i])) ++i;
    if (i >= Line.size()) break;
    const size_t start = i;
    while (i < Line.size() && !IsBlank(Line[i])) ++i;
    if (count < 3) tokens[count++] = Line.substr(start, i - start);
    ++fields;
  }
  if (fields == 0) return true;
  if (fields < 2 || fields > 3) {
    Problem = "expected 2 or 3 numbers (x y [z]), found " + std::to_string(fields) +
              (fields == 1 ? " field" : " fields");
    return false;
  }
  double values[3] = {0, 0, 0};
  for (size_t k = 0; k < count; ++k) {
    if (!ParseNumber(tokens[k], values[k], Problem)) return false;
  }
  Point = TInputPoint{values[0], values[1], values[2]};
  IsPoint = true;
  return true;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string TooManyPoints(size_t MaxPoints) {
  return "more than " + std::to_string(MaxPoints) + " points, the input limit";
}

// Splits text arriving in pieces into lines and parses each; the one reader
// behind ParsePointText and ReadPointFile, so both give the same messages.
class TPointReader {
 public:
  TPointReader(std::string_view Name, std::vector<TInputPoint>& Points, size_t MaxPoints)
      : FName(Name), FPoints(Points), FMaxPoints(std::min(MaxPoints, kMaxInputPoints)) {}

  // False with Error set at the first problem.
  bool Feed(std::string_view Piece, std::string& Error) {
    while (!Piece.empty()) {
      const size_t end = Piece.find('\n');
      const std::string_view part = Piece.substr(0, end);
      // Checked as the bytes arrive, so that endless input without a line
      // end (a device of zeros) stops at once.
      if (part.find('\0') != std::string_view::npos) {
        return Fail(FLineNumber + 1, "not a text line (NUL byte)", Error);
      }
      if (FLine.size() + part.size() > kMaxPointLineBytes) {
        return Fail(FLineNumber + 1,
                    "line longer than " + std::to_string(kMaxPointLineBytes) + " bytes", Error);
      }
      if (end == std::string_view::npos) {
        FLine.append(part);
        return true;
      }
      if (FLine.empty()) {
        if (!ParseLine(part, Error)) return false;
      } else {
        FLine.append(part);
        if (!ParseLine(FLine, Error)) return false;
        FLine.clear();
      }
      Piece.remove_prefix(end + 1);
    }
    return true;
  }

  // The last line, when the text does not end with a line end.
  bool Finish(std::string& Error) {
    if (FLine.empty()) return true;
    const std::string line = std::move(FLine);
    FLine.clear();
    return ParseLine(line, Error);
  }

 private:
  bool ParseLine(std::string_view Line, std::string& Error) {
    ++FLineNumber;
    // A byte-order mark some editors put at the start is not part of line 1.
    if (FLineNumber == 1 && Line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      Line.remove_prefix(kByteOrderMark.size());
    }
    TInputPoint point;
    bool isPoint = false;
    std::string problem;
    if (!ParsePointLine(Line, point, isPoint, problem)) return Fail(FLineNumber, problem, Error);
    if (!isPoint) return true;
    if (FPoints.size() >= FMaxPoints) return Fail(FLineNumber, TooManyPoints(FMaxPoints), Error);
    FPoints.push_back(point);
    return true;
  }

  bool Fail(size_t Line, const std::string& Problem, std::string& Error) const {
    Error = std::string(FName) + ":" + std::to_string(Line) + ": " + Problem;
    return false;
  }

  std::string_view FName;
  std::vector<TInputPoint>& FPoints;
  size_t FMaxPoints;
  std::string FLine;  // the start of a line whose end has not arrived yet
  size_t FLineNumber = 0;
};

std::string NoPointsError(std::string_view Name) {
  std::string error(1, '\'');
  error.append(Name);
  error.append("' holds no points (it is empty or has only blank and comment lines)");
  return error;
}

}  // namespace

bool ParsePointText(std::string_view Text, std::string_view Name, std::vector<TInputPoint>& Points,
                    std::string& Error, size_t MaxPoints) {
  std::vector<TInputPoint> points;
  TPointReader reader(Name, points, MaxPoints);
  if (!reader.Feed(Text, Error) || !reader.Finish(Error)) return false;
  Points = std::move(points);
  return true;
}

bool ReadPointFile(const std::string& Path, std::vector<TInputPoint>& Points, std::string& Error,
                   size_t MaxPoints) {
  const bool standardInput = Path == kStandardInputName;
  const std::string name = standardInput ? std::string(kStandardInputLabel) : Path;
  // A LAS file is told from text by its signature. Only a regular file is
  // looked at first: reading the signature of a pipe (a FIFO, /dev/fd/N)
  // would take its first bytes away from the text reader.
  std::error_code regularError;
  const bool regular = !standardInput && std::filesystem::is_regular_file(Path, regularError);
  if (regular && formats::IsLasFile(Path)) {
    std::vector<Point> las;
    if (!formats::ReadLasFile(Path, las, Error)) return false;
    if (las.empty()) {
      Error = NoPointsError(name);
      return false;
    }
    if (las.size() > std::min(MaxPoints, kMaxInputPoints)) {
      Error = name + ": " + TooManyPoints(std::min(MaxPoints, kMaxInputPoints));
      return false;
    }
    Points.clear();
    Points.reserve(las.size());
    for (const Point& p : las) Points.push_back({p.X, p.Y, p.Z});
    return true;
  }
  int fd = STDIN_FILENO;
  if (!standardInput) {
    std::error_code ec;
    if (std::filesystem::is_directory(Path, ec)) {
      Error = "cannot read '" + Path + "': it is a directory";
      return false;
    }
    fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Error = "cannot read '" + Path + "': " + std::strerror(errno);
      return false;
    }
  }
  std::vector<TInputPoint> points;
  TPointReader reader(name, points, MaxPoints);
  std::vector<char> buffer(size_t{1} << 20);
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Error = "cannot read '" + name + "': " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), Error);
  }
  if (!standardInput) ::close(fd);
  if (!ok || !reader.Finish(Error)) return false;
  if (points.empty()) {
    Error = NoPointsError(name);
    return false;
  }
  Points = std::move(points);
  return true;
}

std::vector<TInputPoint> DemoPoints() {
  std::vector<TInputPoint> points;
  points.reserve(kDemoPointCount);
  GenerateDemoCloud([&points](double x, double y, double z) { points.push_back({x, y, z}); });
  return points;
}

std::vector<TInputPoint> RandomPoints(int32_t Count, uint32_t Seed) {
  TLcgRandom rng(Seed);
  // 26 + 27 high bits of two successive states make one double in [0, 1).
  auto unit = [&rng]() {
    const double high = rng.Random(1u << 26);
    const double low = rng.Random(1u << 27);
    return (high * 134217728.0 + low) / 9007199254740992.0;
  };
  auto scaled = [&unit](double extent) {
    const double v = unit() * extent;
    return v < extent ? v : std::nextafter(extent, 0.0);
  };
  std::vector<TInputPoint> points;
  if (Count <= 0) return points;
  points.reserve(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    const double x = scaled(500.0);
    const double y = scaled(300.0);
    const double z = scaled(255.0);
    points.push_back({x, y, z});
  }
  return points;
}

}  // namespace varnel::formats
