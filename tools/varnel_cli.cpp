// varnel-cli: triangulates or outlines a point cloud from a file, the demo
// cloud or a seeded random cloud, and writes the results as files.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>

#include "tools/commands.hpp"
#include "tools/crossings_command.hpp"

namespace {

using varnel::cli::TInputOptions;

// Shown as the help footer of the program and of triangulate and outline, so a change here appears
// on three help screens and has to hold for both point cloud commands. Limits such as 65536, 1e100
// and 1e-100 are plain text, not built from constants, so they must be edited by hand whenever the
// rules they describe change.
constexpr const char* kInputHelp =
    "Input files hold one point per line: \"x y\" or \"x y z\" (z defaults to 0),\n"
    "numbers separated by blanks or tabs, written with a '.' decimal point.\n"
    "A '#' starts a comment, on a line of its own or after the numbers; blank\n"
    "and comment-only lines are skipped. Any other line that is not 2 or 3\n"
    "finite numbers stops the run with the file name and line number; nothing\n"
    "is written then. So does a file with no point, a line longer than 65536\n"
    "bytes or a NUL byte. --in - reads standard input.\n"
    "So does an input of more points than --max-points allows (\"the input\n"
    "limit\"), a stream that never ends among them.\n"
    "A file that begins with \"LASF\" is read as a LAS point cloud (1.0 to 1.4,\n"
    "point formats 0 to 10, uncompressed; x, y, z with the header's scale and\n"
    "offset); compressed LAZ files are refused: convert them to LAS first.\n"
    "Points are numbered from 1 in input order.\n"
    "Accepted coordinates (triangulate): every |x| and |y| at most 1e100, and\n"
    "a bounding box at least 1e-100 wide and high; the error names the cause\n"
    "(\"coordinates too large\", \"extent too small\").\n"
    "Points that all lie on one line have no triangle and no outline: the\n"
    "answer is \"all points lie on one line: no triangle\" (or \"no outline\"),\n"
    "exit status 1, and no file is written.\n"
    "Exit status: 0 done; 1 an unreadable or malformed input, points on one\n"
    "line, a run that cannot start, a failed write or a failed --check; other\n"
    "values: usage errors (an empty file name among them).";

// Output and input file names: an empty one is a usage error, not "none".
const CLI::Validator kFileName(
    [](std::string& Name) { return Name.empty() ? std::string("empty file name") : std::string(); },
    "", "file name");

// Registers the point source options that triangulate and outline share. CLI11 keeps references to
// the fields of Input and fills them during parsing, so Input must outlive the parse; main passes
// members of its own local structs. Nothing is read or generated here, only values are stored and
// checked.
void AddInputOptions(CLI::App& Command, TInputOptions& Input) {
  // The group exists only to count sources. Its options are typed like any others of the command,
  // and anything that merely modifies a source has to be added to Command instead, or it would
  // count as a source itself.
  CLI::Option_group* group = Command.add_option_group("input", "Point source (exactly one)");
  group->add_flag("--demo", Input.Demo,
                  "The demo window's cloud: 1000 points with whole-number coordinates "
                  "x 0..499, y 0..299, z 0..254 from seed 12345");
  // The pointer is kept because --seed names this option as its prerequisite below. The bounds are
  // int64_t so that a number just past the int32_t range is still read as a number and then
  // refused by the range check: 2147483647 passes, 2147483648 does not. Zero passes the parser
  // too.
  CLI::Option* random =
      group
          ->add_option("--random", Input.RandomCount,
                       "N points with x, y, z uniform real numbers in [0,500) x [0,300) x "
                       "[0,255), from the demo's generator started at --seed")
          ->type_name("N")
          ->check(CLI::Range(int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}));
  // The check refuses only an empty name. A dash for standard input therefore gets through, and so
  // does the name of a file that does not exist, which becomes a matter for the run and not a
  // usage error.
  group
      ->add_option("--in", Input.InFile,
                   "Read the points from FILE, or standard input for - (see below)")
      ->type_name("FILE")
      ->check(kFileName);
  // Exactly one, not at least one: giving none of --demo, --random and --in is a usage error, and
  // so is giving two, for example --demo --in a.txt.
  group->require_option(1);
  // Added to Command and not to the group, so it can stand beside --in without breaking the rule
  // of one source. The two limits in the help text come from the constants, so the text follows
  // when they change. Zero is refused by the range.
  Command
      .add_option("--max-points", Input.MaxPoints,
                  "Refuse an --in of more than N points (default " +
                      std::to_string(varnel::formats::kDefaultMaxInputPoints) + ", at most " +
                      std::to_string(varnel::formats::kMaxInputPoints) + ")")
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, int64_t{std::numeric_limits<int32_t>::max()}));
  // Also outside the group, since it accompanies a source. A --seed without --random is a usage
  // error; it is not silently ignored with --demo or --in.
  Command
      .add_option("--seed", Input.Seed,
                  "Seed of --random, a whole number 0..4294967295 (default 12345)")
      ->type_name("S")
      ->needs(random);
}

}  // namespace

// Declares one options struct per subcommand, binds the command line options to their fields,
// parses, then hands the struct of the chosen subcommand to its Run function, whose return value
// becomes the exit status. The structs hold their initial values until the parse, so nothing may
// read them as user input before it.
int main(int argc, char** argv) {
  CLI::App app{
      "varnel-cli: triangulate a point cloud or trace its outline.\n"
      "Results are printed as \"key: value\" lines; output files are written whole\n"
      "or not at all, and only after the input was read and the run succeeded.\n"
      "When stderr is a terminal, it shows how far a triangulation, its --check\n"
      "or an outline has come."};
  // Exactly one subcommand must be given. The choice after the parse relies on this, because its
  // last branch does not test for outline.
  app.require_subcommand(1);
  // CLI11 copies the footer into each subcommand when it is created, so this text also reaches
  // those added below unless they set their own.
  app.footer(kInputHelp);

  varnel::cli::TTriangulateOptions triangulate;
  CLI::App* tri = app.add_subcommand(
      "triangulate",
      "Triangulate the points (20 points per cell, cell margin 1). Prints points, "
      "excluded (points left out as duplicates), edges (edge records), triangles, "
      "left_apex_-1/-2/-3 (edge records closed without a triangle: no candidate, every "
      "candidate refused, closed by its reverse) and time_ms (the triangulation alone)");
  AddInputOptions(*tri, triangulate.Input);
  // Leaving the option out does not touch EdgesFile, and an empty name is refused, so the run
  // never receives an empty name that the user typed. The output options do not exclude one
  // another; one run can be asked for several files.
  tri->add_option("--edges", triangulate.EdgesFile,
                  "Write the edges to FILE: \"from to\" per line, 1-based point numbers; "
                  "dropped edges are left out")
      ->type_name("FILE")
      ->check(kFileName);
  tri->add_option("--obj", triangulate.ObjFile,
                  "Write a Wavefront OBJ mesh to FILE: a \"v x y z\" line for every point "
                  "in input order (z as height, excluded points too), an \"f a b c\" line per "
                  "triangle, counter-clockwise seen from +z")
      ->type_name("FILE")
      ->check(kFileName);
  // Vertices are in the same order as in the OBJ file but indices start at 0 here: a triangle on
  // points 1, 2 and 3 is "f 1 2 3" there and 0, 1, 2 in this format.
  tri->add_option("--ply", triangulate.PlyFile,
                  "Write a binary little-endian PLY mesh to FILE: a vertex (x, y, z as "
                  "doubles) for every point in input order, excluded points too, and a face "
                  "(three int vertex indices from 0) per triangle, counter-clockwise seen "
                  "from +z")
      ->type_name("FILE")
      ->check(kFileName);
  tri->add_option("--svg", triangulate.SvgFile,
                  "Draw the triangulation into an 862 x 521 SVG FILE like the demo window: "
                  "blue edges, red points, black larger squares for excluded points, y "
                  "growing downwards")
      ->type_name("FILE")
      ->check(kFileName);
  tri->add_flag("--check", triangulate.Check,
                "Check the result independently and print its counts as further lines; "
                "the exit status is 1 when a check fails (files are still written)");
  // Zero is refused, so asking for the machine's own number of threads is done by leaving the
  // option out, not by passing 0.
  tri->add_option("--threads", triangulate.Threads,
                  "Threads the triangulation may use (default: as many as the machine has; "
                  "1: the whole run on one thread); the result is the same whatever N")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));
  tri->add_option("--constraints", triangulate.ConstraintsFile,
                  "Constraint lines from FILE, each an edge chain of the result at its "
                  "height: block text (C height, R, x y, F x y [z], B, @ ..., #) or GeoJSON "
                  "(LineString/Polygon/Multi*, height from a height or z property or the "
                  "shared third coordinate); --in may also name a block text file")
      ->type_name("FILE");
  tri->add_option("--boundary", triangulate.BoundaryFile,
                  "Keep only the triangles inside the rings of FILE (GeoJSON Polygon/"
                  "MultiPolygon with holes, or B rings; inside by the even-odd rule); the "
                  "rings are also loaded as constraints")
      ->type_name("FILE");
  tri->add_flag("--boundary-clip-only", triangulate.BoundaryClipOnly,
                "The boundary only clips: its rings are no constraints");
  tri->add_flag("--equal-height", triangulate.EqualHeight,
                "Edges whose ends share a height take their apex from another height "
                "where they can (no flat triangles along contour lines)");
  tri->add_flag("--report-crossings", triangulate.ReportCrossings,
                "Do not resolve crossing constraints: print them as \"crossing: x y\" "
                "lines and exit with status 1 when there are some");
  tri->footer(kInputHelp);

  varnel::cli::TOutlineOptions outline;
  CLI::App* out = app.add_subcommand(
      "outline",
      "Trace the outline of the points with a grid index (10 points per cell). "
      "Prints points, entries (outline list length, first point repeated at the end) "
      "and time_ms (index build and tracing)");
  // Same source options as triangulate, bound to this command's own struct, so the two commands
  // share rules but no values.
  AddInputOptions(*out, outline.Input);
  out->add_option("--out", outline.OutFile,
                  "Write the outline to FILE: one point number per line, the first one "
                  "again at the end")
      ->type_name("FILE")
      ->check(kFileName);
  out->add_option("--svg", outline.SvgFile,
                  "Draw the outline into an 862 x 521 SVG FILE like the demo window: a blue "
                  "closed polyline with black vertex marks over red points")
      ->type_name("FILE")
      ->check(kFileName);
  out->add_option("--geojson", outline.GeoJsonFile,
                  "Write the outline to FILE as a GeoJSON FeatureCollection whose Polygon "
                  "ring is closed and counter-clockwise (x east, y north)")
      ->type_name("FILE")
      ->check(kFileName);
  out->footer(kInputHelp);

  // This command works on polylines, not on a point cloud, so it does not use AddInputOptions:
  // there is no --demo, --random or --max-points, and --in is required by itself.
  varnel::cli::TCrossingsOptions crossings;
  CLI::App* cross = app.add_subcommand(
      "crossings",
      "Find every crossing of a set of polylines, exactly, and optionally insert the "
      "crossings into them. Prints polylines, segments, crossings (distinct points), "
      "time_ms (the search alone) and, with --insert, insert_passes (further searches "
      "that rounded inserted points made necessary)");
  cross->add_option("--in", crossings.InFile, "Read the polylines from FILE (see below)")
      ->required()
      ->type_name("FILE")
      ->check(kFileName);
  // The check applies only to a value that was given; without the option Mode keeps its initial
  // value. Matching is case-sensitive, so "self" is accepted and "Self" is a usage error.
  cross
      ->add_option("--mode", crossings.Mode,
                   "all (default), self (crossings of a polyline with itself) or between "
                   "(crossings of different polylines)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"all", "self", "between"}));
  cross
      ->add_option("--out", crossings.OutFile,
                   "Write the crossings to FILE: \"x y\" per line, in the order found, "
                   "numbers that read back to the same doubles")
      ->type_name("FILE")
      ->check(kFileName);
  cross
      ->add_option("--insert", crossings.InsertFile,
                   "Insert the crossings into the polylines and write them to FILE in the "
                   "block text format, in input order, with their rings and ids; the result "
                   "has no crossing left away from shared vertices")
      ->type_name("FILE")
      ->check(kFileName);
  cross
      ->add_option("--svg", crossings.SvgFile,
                   "Draw the polylines (blue) and the crossings (red) into an 862 x 521 SVG "
                   "FILE, y growing downwards")
      ->type_name("FILE")
      ->check(kFileName);
  cross
      ->add_option("--geojson", crossings.GeoJsonFile,
                   "Write the crossings to FILE as a GeoJSON FeatureCollection of Points with "
                   "the keys attr1, id1, attr2, id2 of the two polylines first found there")
      ->type_name("FILE")
      ->check(kFileName);
  // Replaces the point cloud footer, which would describe the wrong input formats and limits here:
  // coordinates go up to 1e150 for this command, against 1e100 for triangulate.
  cross->footer(
      "Input is block text or GeoJSON, told apart by content (GeoJSON starts with '{').\n"
      "Block text, one item a line, '#' starting a comment:\n"
      "  P attr id   a polyline with its attribute and id (whole numbers; id 0: numbered\n"
      "              apart from every id the file gives; ids must be distinct)\n"
      "  R           a further ring of the current polyline\n"
      "  x y         a vertex; a ring whose last vertex repeats its first is closed\n"
      "  F x y       a free point (carried into --insert, not searched)\n"
      "GeoJSON: LineString, MultiLineString, Polygon and MultiPolygon geometries, alone,\n"
      "as Features or in a FeatureCollection; integer properties attr and id (default 0).\n"
      "A crossing is a point where two segments meet, except the shared vertex of two\n"
      "consecutive segments of a ring and chains joined end to end; a collinear overlap\n"
      "crosses at its two ends. Errors name the line or the feature; nothing is written\n"
      "then. Coordinates must be finite and at most 1e150 in magnitude.");

  // On a usage error or a request for help this macro prints the message and returns from main
  // with CLI11's exit code, so it has to stand directly in main. Past this line the options are
  // filled and their checks have passed.
  CLI11_PARSE(app, argc, argv);

  try {
    if (tri->parsed()) {
      // Set from the environment, not from an option. It tests stderr and not stdout, so piping
      // the results into another program keeps the progress display, while redirecting stderr to a
      // log turns it off.
      triangulate.ShowProgress = ::isatty(STDERR_FILENO) == 1;
      return varnel::cli::RunTriangulate(triangulate, std::cout, std::cerr);
    }
    // No progress flag is set for this command, unlike the other two.
    if (cross->parsed()) return varnel::cli::RunCrossings(crossings, std::cout, std::cerr);
    // Reached only for outline, as exactly one subcommand was parsed and the other two have
    // returned. A further subcommand needs its own test above, or it would run outline with an
    // unfilled struct.
    outline.ShowProgress = ::isatty(STDERR_FILENO) == 1;
    return varnel::cli::RunOutline(outline, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // A large input can exhaust memory in any of the runs; this turns that into a short message
    // and status 1, the same status as other failed runs, instead of an abnormal end.
    std::cerr << "varnel-cli: out of memory\n";
    return 1;
  }
}
