/*
 * Parses JSON text into a tree of values and turns that tree into a list of GeoJSON features. A
 * recursive parser moves one cursor through the text and stops at the first problem, whose place
 * is worked out from the cursor. The geometry helpers then bring the supported types into one
 * nesting of parts, lines and positions, so that callers can walk them with the same three loops.
 * Output reaches the caller after the whole text has passed, so one bad feature fails the entire
 * read.
 */
#include "formats/geojson.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace varnel::formats {
namespace {

// Bounds the recursion, since nested values use up the call stack. The root has depth 0, so 201
// nested empty arrays still parse and one more is refused.
constexpr int kMaxDepth = 200;

// Used for one text. Each value parser starts with FPos on the first character of its value and,
// on success, leaves it just past the last. The text is held as a view and must outlive the
// parser.
class TJsonParser {
 public:
  explicit TJsonParser(std::string_view Text) : FText(Text) {}

  bool Parse(TJsonValue& Value, std::string& Error) {
    SkipSpace();
    if (!ParseValue(Value, 0)) {
      Error = Where() + FProblem;
      return false;
    }
    SkipSpace();
    // Without this check '{} x' would pass, as the value itself ends before the x.
    if (FPos != FText.size()) {
      Error = Where() + "unexpected text after the JSON value";
      return false;
    }
    return true;
  }

 private:
  std::string Where() const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < FPos && i < FText.size(); ++i) {
      if (FText[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "JSON line " + std::to_string(line) + " column " + std::to_string(column) + ": ";
  }
  // Returns false so that a caller can record the problem and leave in one statement. The cursor
  // stays put because Where reports it.
  bool Fail(const char* Problem) {
    FProblem = Problem;
    return false;
  }
  void SkipSpace() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                   FText[FPos] == '\n' || FText[FPos] == '\r')) {
      ++FPos;
    }
  }
  bool Literal(std::string_view Word) {
    // substr cuts at the end of the text, so a truncated 'tru' compares unequal instead of reading
    // past it. Letters after the word, as in 'truex', are left for the caller to refuse.
    if (FText.substr(FPos, Word.size()) != Word) return Fail("not a JSON value");
    FPos += Word.size();
    return true;
  }

  // Picks the parser by the first character, so spaces must already be skipped. V should be fresh,
  // because strings, arrays and members are appended to it.
  bool ParseValue(TJsonValue& V, int Depth) {
    if (Depth > kMaxDepth) return Fail("nested too deeply");
    if (FPos >= FText.size()) return Fail("unexpected end of the text");
    const char c = FText[FPos];
    switch (c) {
      case '{':
        return ParseObject(V, Depth);
      case '[':
        return ParseArray(V, Depth);
      case '"':
        V.Kind = TJsonValue::TKind::String;
        return ParseString(V.String);
      case 't':
        V.Kind = TJsonValue::TKind::Bool;
        V.Bool = true;
        return Literal("true");
      case 'f':
        V.Kind = TJsonValue::TKind::Bool;
        V.Bool = false;
        return Literal("false");
      case 'n':
        V.Kind = TJsonValue::TKind::Null;
        return Literal("null");
      // Any other character is tried as a number, so a stray letter or bracket fails there with
      // 'not a JSON value'.
      default:
        V.Kind = TJsonValue::TKind::Number;
        return ParseNumber(V.Number);
    }
  }

  // Names and values go into two parallel vectors in text order. A repeated name is kept as a
  // second entry, and Find settles which one counts.
  bool ParseObject(TJsonValue& V, int Depth) {
    V.Kind = TJsonValue::TKind::Object;
    ++FPos;
    SkipSpace();
    // The empty object is handled before the loop, so that inside it a member is required after
    // every comma and '{"a":1,}' is refused.
    if (FPos < FText.size() && FText[FPos] == '}') {
      ++FPos;
      return true;
    }
    while (true) {
      SkipSpace();
      if (FPos >= FText.size() || FText[FPos] != '"') return Fail("expected a member name");
      std::string key;
      if (!ParseString(key)) return false;
      SkipSpace();
      if (FPos >= FText.size() || FText[FPos] != ':') return Fail("expected ':'");
      ++FPos;
      SkipSpace();
      TJsonValue member;
      if (!ParseValue(member, Depth + 1)) return false;
      // Both are appended only once the value has parsed, which keeps the two vectors equal in
      // length and the indexes paired.
      V.Names.push_back(std::move(key));
      V.Values.push_back(std::move(member));
      SkipSpace();
      if (FPos < FText.size() && FText[FPos] == ',') {
        ++FPos;
        continue;
      }
      if (FPos < FText.size() && FText[FPos] == '}') {
        ++FPos;
        return true;
      }
      return Fail("expected ',' or '}'");
    }
  }

  bool ParseArray(TJsonValue& V, int Depth) {
    V.Kind = TJsonValue::TKind::Array;
    ++FPos;
    SkipSpace();
    // As with objects, testing for the empty array first means that a trailing comma, as in
    // '[1,]', is an error.
    if (FPos < FText.size() && FText[FPos] == ']') {
      ++FPos;
      return true;
    }
    while (true) {
      SkipSpace();
      TJsonValue element;
      if (!ParseValue(element, Depth + 1)) return false;
      V.Array.push_back(std::move(element));
      SkipSpace();
      if (FPos < FText.size() && FText[FPos] == ',') {
        ++FPos;
        continue;
      }
      if (FPos < FText.size() && FText[FPos] == ']') {
        ++FPos;
        return true;
      }
      return Fail("expected ',' or ']'");
    }
  }

  // Splits the code point into groups of 6 bits behind a lead byte that gives the length. Code
  // 0xE9 takes the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
  static void AppendUtf8(std::string& Out, uint32_t Code) {
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (Code >> 18));
      Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }

  bool Hex4(uint32_t& Code) {
    // Checked once for all four digits, so the loop can index without a test of its own.
    if (FPos + 4 > FText.size()) return Fail("incomplete \\u escape");
    Code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = FText[FPos++];
      // Each digit shifts the earlier ones up by 4 bits: '00e9' runs through 0, 0, 0xE and 0xE9.
      Code <<= 4;
      if (h >= '0' && h <= '9') {
        Code |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        Code |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        Code |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
    }
    return true;
  }

  bool ParseString(std::string& Out) {
    ++FPos;  // the opening quote
    while (true) {
      if (FPos >= FText.size()) return Fail("unterminated string");
      const char c = FText[FPos++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of 0x80 and above would be negative there,
      // and UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        Out += c;
        continue;
      }
      if (FPos >= FText.size()) return Fail("unterminated string");
      const char e = FText[FPos++];
      switch (e) {
        case '"':
          Out += '"';
          break;
        case '\\':
          Out += '\\';
          break;
        case '/':
          Out += '/';
          break;
        case 'b':
          Out += '\b';
          break;
        case 'f':
          Out += '\f';
          break;
        case 'n':
          Out += '\n';
          break;
        case 'r':
          Out += '\r';
          break;
        case 't':
          Out += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(code)) return false;
          // Characters above 0xFFFF are written as two escapes, a high and a low half. For D83D
          // and DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (code >= 0xD800 && code <= 0xDBFF && FText.substr(FPos, 2) == "\\u") {
            FPos += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(Out, code);
          break;
        }
        default:
          return Fail("bad escape in a string");
      }
    }
  }

  // Walks the grammar first and converts afterwards, because from_chars also takes forms that JSON
  // forbids, such as 'inf' or '1.'.
  bool ParseNumber(double& Out) {
    // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const size_t start = FPos;
    auto digits = [&]() {
      const size_t from = FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      // Tells whether at least one digit was read, which the grammar asks for in every place this
      // is used.
      return FPos > from;
    };
    if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
    // A leading zero stands alone: in '012' the number ends after the 0, and the caller then
    // refuses the 1.
    if (FPos < FText.size() && FText[FPos] == '0') {
      ++FPos;
    } else if (!digits()) {
      FPos = start;
      return Fail("not a JSON value");
    }
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      // The cursor is left after the dot, so the message points to where the digit is missing.
      if (!digits()) return Fail("digits expected after '.'");
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
      if (!digits()) return Fail("digits expected in the exponent");
    }
    const std::string_view token = FText.substr(start, FPos - start);
    const auto result = std::from_chars(token.data(), token.data() + token.size(), Out);
    if (result.ec == std::errc::result_out_of_range) {
      // Back to the first character, so that the place given for a number such as 1e400 is its
      // start and not its end.
      FPos = start;
      return Fail("number out of the double range");
    }
    if (result.ec != std::errc{}) {
      FPos = start;
      return Fail("not a number");
    }
    return true;
  }

  std::string_view FText;
  size_t FPos = 0;
  std::string FProblem;
};

// The names carry their article because they are put straight into messages such as 'is a string,
// not a number'.
const char* KindName(const TJsonValue& V) {
  switch (V.Kind) {
    case TJsonValue::TKind::Null:
      return "null";
    case TJsonValue::TKind::Bool:
      return "a boolean";
    case TJsonValue::TKind::Number:
      return "a number";
    case TJsonValue::TKind::String:
      return "a string";
    case TJsonValue::TKind::Array:
      return "an array";
    case TJsonValue::TKind::Object:
      return "an object";
  }
  return "a value";
}

bool Position(const TJsonValue& V, T3Double& P, bool& HasZ, std::string& Problem) {
  if (V.Kind != TJsonValue::TKind::Array || V.Array.size() < 2) {
    Problem = "a position must be an array of 2 or 3 numbers";
    return false;
  }
  double c[3] = {0, 0, 0};
  // Numbers past the third are ignored and not even checked for their kind; a missing third stays
  // 0.
  const size_t n = std::min<size_t>(V.Array.size(), 3);
  for (size_t i = 0; i < n; ++i) {
    if (V.Array[i].Kind != TJsonValue::TKind::Number) {
      Problem = std::string("a coordinate is ") + KindName(V.Array[i]) + ", not a number";
      return false;
    }
    c[i] = V.Array[i].Number;
  }
  // The flag is raised here but not cleared, so one position with three numbers marks the whole
  // feature, even if its other positions have two.
  if (n == 3) HasZ = true;
  P = T3Double{c[0], c[1], c[2]};
  return true;
}

// Sets no minimum length: an empty array gives an empty line, and it is up to the user of the
// features to refuse short ones.
bool Line(const TJsonValue& V, std::vector<T3Double>& Out, bool& HasZ, std::string& Problem) {
  if (V.Kind != TJsonValue::TKind::Array) {
    Problem = "expected an array of positions";
    return false;
  }
  for (const TJsonValue& p : V.Array) {
    T3Double q;
    if (!Position(p, q, HasZ, Problem)) return false;
    Out.push_back(q);
  }
  return true;
}

bool Lines(const TJsonValue& V, std::vector<std::vector<T3Double>>& Out, bool& HasZ,
           std::string& Problem) {
  if (V.Kind != TJsonValue::TKind::Array) {
    Problem = "expected an array of lines or rings";
    return false;
  }
  for (const TJsonValue& l : V.Array) {
    Out.emplace_back();
    // The reference to the last line holds while Line runs, because Out does not grow until the
    // next round.
    if (!Line(l, Out.back(), HasZ, Problem)) return false;
  }
  return true;
}

// Fills Type, Parts and HasZ of F. After a failure F may be half filled, and the caller drops it.
bool Geometry(const TJsonValue& G, TGeoFeature& F, std::string& Problem) {
  if (G.Kind != TJsonValue::TKind::Object) {
    Problem = "the geometry is not an object";
    return false;
  }
  const TJsonValue* type = G.Find("type");
  if (type == nullptr || type->Kind != TJsonValue::TKind::String) {
    Problem = "the geometry has no \"type\" string";
    return false;
  }
  F.Type = type->String;
  const TJsonValue* c = G.Find("coordinates");
  // Tested before the type is looked at, so a type without this member, such as
  // GeometryCollection, gets this message and not the one about unsupported types.
  if (c == nullptr) {
    Problem = "the " + F.Type + " has no \"coordinates\"";
    return false;
  }
  if (F.Type == "Point") {
    T3Double p;
    if (!Position(*c, p, F.HasZ, Problem)) return false;
    F.Parts = {{{p}}};
    return true;
  }
  if (F.Type == "MultiPoint" || F.Type == "LineString") {
    std::vector<T3Double> line;
    if (!Line(*c, line, F.HasZ, Problem)) return false;
    F.Parts.emplace_back();
    if (F.Type == "LineString") {
      F.Parts.back().push_back(std::move(line));
    } else {
      // Each point becomes a line of its own: a MultiPoint of 3 positions gives 3 lines of one,
      // where a LineString gives one line of 3.
      for (const T3Double& p : line) F.Parts.back().push_back({p});
    }
    return true;
  }
  if (F.Type == "MultiLineString" || F.Type == "Polygon") {
    F.Parts.emplace_back();
    return Lines(*c, F.Parts.back(), F.HasZ, Problem);
  }
  if (F.Type == "MultiPolygon") {
    if (c->Kind != TJsonValue::TKind::Array) {
      Problem = "expected an array of polygons";
      return false;
    }
    for (const TJsonValue& polygon : c->Array) {
      // One part per polygon keeps the rings of different polygons apart, while a Polygon or
      // MultiLineString puts all its lines in a single part.
      F.Parts.emplace_back();
      if (!Lines(polygon, F.Parts.back(), F.HasZ, Problem)) return false;
    }
    return true;
  }
  Problem = "geometry type \"" + F.Type + "\" is not supported";
  return false;
}

bool Finite(const TGeoFeature& F, std::string& Problem) {
  for (const auto& part : F.Parts) {
    for (const auto& line : part) {
      for (const T3Double& p : line) {
        // z is tested too; it is 0 for a position of two numbers and then passes.
        if (!std::isfinite(p.V1) || !std::isfinite(p.V2) || !std::isfinite(p.V3)) {
          Problem = "a coordinate is not a finite number";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Searches to the end, so the last of several equal names wins: {"z":1,"z":2} gives 2. The pointer
// leads into Values and holds as long as that vector is left unchanged. A value without members
// gives null.
const TJsonValue* TJsonValue::Find(std::string_view Key) const {
  const TJsonValue* found = nullptr;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (Names[i] == Key) found = &Values[i];
  }
  return found;
}

bool ParseJson(std::string_view Text, TJsonValue& Value, std::string& Error) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  TJsonParser parser(Text);
  // A local value takes the partial tree of a failed parse, so Value changes on success alone.
  TJsonValue value;
  if (!parser.Parse(value, Error)) return false;
  Value = std::move(value);
  return true;
}

// True means 'no conflict', not 'found': when the property is missing or null, Value keeps what
// the caller put in, which serves as the default.
bool TGeoFeature::NumberProperty(std::string_view Name, double& Value, std::string& Problem) const {
  if (Properties.Kind != TJsonValue::TKind::Object) return true;
  const TJsonValue* v = Properties.Find(Name);
  if (v == nullptr || v->Kind == TJsonValue::TKind::Null) return true;
  if (v->Kind != TJsonValue::TKind::Number) {
    Problem = "property \"" + std::string(Name) + "\" is " + KindName(*v) + ", not a number";
    return false;
  }
  Value = v->Number;
  return true;
}

bool TGeoFeature::IntegerProperty(std::string_view Name, int32_t& Value,
                                  std::string& Problem) const {
  // Starts from the caller's default, so a missing property passes the checks below and comes back
  // unchanged; a double holds every int32 exactly.
  double v = Value;
  if (!NumberProperty(Name, v, Problem)) return false;
  // The range has to be tested before the cast, which is undefined for a value that does not fit.
  // 7.0 passes as 7, while 7.5 and 2147483648 are refused.
  if (v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0) {
    Problem = "property \"" + std::string(Name) + "\" is not a whole number in the int32 range";
    return false;
  }
  Value = static_cast<int32_t>(v);
  return true;
}

bool ParseGeoJsonFeatures(std::string_view Text, std::vector<TGeoFeature>& Features,
                          std::string& Error) {
  TJsonValue root;
  if (!ParseJson(Text, root, Error)) return false;
  if (root.Kind != TJsonValue::TKind::Object) {
    Error = "the GeoJSON text is not an object";
    return false;
  }
  const TJsonValue* type = root.Find("type");
  if (type == nullptr || type->Kind != TJsonValue::TKind::String) {
    Error = "the GeoJSON object has no \"type\" string";
    return false;
  }
  // The pointers lead into root, which must stay alive and unchanged until the loop below is done.
  std::vector<const TJsonValue*> features;
  bool bareGeometry = false;
  if (type->String == "FeatureCollection") {
    const TJsonValue* list = root.Find("features");
    if (list == nullptr || list->Kind != TJsonValue::TKind::Array) {
      Error = "the FeatureCollection has no \"features\" array";
      return false;
    }
    for (const TJsonValue& f : list->Array) features.push_back(&f);
  } else {
    // A single Feature or a bare geometry is treated as a list of one, so its errors name feature
    // 1. Any other type string goes to Geometry, which refuses what it does not support.
    features.push_back(&root);
    bareGeometry = type->String != "Feature";
  }
  std::vector<TGeoFeature> out;
  for (size_t i = 0; i < features.size(); ++i) {
    const TJsonValue& f = *features[i];
    TGeoFeature feature;
    // Counts from 1 in the order of the text and is the number that messages show.
    feature.Number = i + 1;
    std::string problem;
    bool ok = true;
    if (bareGeometry) {
      ok = Geometry(f, feature, problem);
    } else {
      // List elements can be any JSON value; one that is not an object leaves both pointers null
      // and fails as 'not a Feature object'.
      const TJsonValue* ftype = f.Kind == TJsonValue::TKind::Object ? f.Find("type") : nullptr;
      const TJsonValue* geometry =
          f.Kind == TJsonValue::TKind::Object ? f.Find("geometry") : nullptr;
      if (ftype == nullptr || ftype->Kind != TJsonValue::TKind::String ||
          ftype->String != "Feature") {
        problem = "not a Feature object";
        // A null geometry ends here as an error too; such a feature is not skipped.
        ok = false;
      } else if (geometry == nullptr || geometry->Kind == TJsonValue::TKind::Null) {
        problem = "the feature has no geometry";
        ok = false;
      } else {
        ok = Geometry(*geometry, feature, problem);
        // Properties are judged only after the geometry has passed, so a geometry problem is the
        // one reported when both are bad.
        if (const TJsonValue* props = f.Find("properties"); ok && props != nullptr) {
          if (props->Kind != TJsonValue::TKind::Object && props->Kind != TJsonValue::TKind::Null) {
            problem = "\"properties\" is not an object";
            ok = false;
          } else {
            // Copied out of the tree, because root is gone when the features are used. A null is
            // accepted and kept, which is why NumberProperty checks the kind first.
            feature.Properties = *props;
          }
        }
      }
    }
    if (ok) ok = Finite(feature, problem);
    if (!ok) {
      Error = "feature " + std::to_string(i + 1) + ": " + problem;
      return false;
    }
    out.push_back(std::move(feature));
  }
  Features = std::move(out);
  return true;
}

}  // namespace varnel::formats
