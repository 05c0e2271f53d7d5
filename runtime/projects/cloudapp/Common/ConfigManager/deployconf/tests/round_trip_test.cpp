// Property: a document read, written and read again is the same document, through a text and
// through a file.
#include "test_support.h"

#include "json_writer.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>

namespace deployconf::testing {
namespace {

// Builds random JSON text from a seed; the seed is the only input, so a failing document can be
// produced again. Values include NaN, which standard JSON lacks but this reader accepts.
class JsonGenerator {
 public:
  explicit JsonGenerator(uint64_t seed) : random_(seed) {}

  std::string Document() {
    std::string out;
    Container(out, 0);
    return out;
  }

 private:
  // Gives a number from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap around to the
  // largest size_t.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  void Container(std::string& out, int depth) {
    const bool object = Pick(2);
    out += object ? '{' : '[';
    // Containers hold up to five entries, but at depth 4 only up to two, which keeps the documents
    // small.
    const size_t n = Pick(depth < 4 ? 6 : 3);
    for (size_t i = 0; i < n; ++i) {
      if (i) out += Pick(4) ? "," : " ,\n";
      if (object) {
        // Names are random as well and may be empty or repeated within an object; such members
        // have to survive in their places.
        String(out);
        out += Pick(3) ? ":" : " : ";
      }
      Value(out, depth);
    }
    out += object ? '}' : ']';
  }

  void Value(std::string& out, int depth) {
    // From depth 4 on only the choices 0 to 4 are possible, so the container case cannot be
    // reached and the recursion ends.
    switch (Pick(depth < 4 ? 7 : 5)) {
      case 0: out += std::array<const char*, 4>{"true", "false", "null", "NaN"}[Pick(4)]; break;
      case 1: String(out); break;
      case 2: Integer(out); break;
      case 3: Decimal(out); break;
      case 4: Long(out); break;
      default: Container(out, depth + 1); break;
    }
  }

  void String(std::string& out) {
    static const char* pieces[] = {"a",
                                   "Z",
                                   " ",
                                   "\\n",
                                   "\\t",
                                   "\\\"",
                                   "\\\\",
                                   "\\/",
                                   "\\u00e9",
                                   "\\u0001",
                                   "\\u0000",
                                   "\\ud83d\\ude00",
                                   "\xC3\xA9",
                                   "\xE2\x82\xAC",
                                   "\xF0\x9F\x98\x80",
                                   "\\uFFFF",
                                   "~",
                                   "\x7F"};
    out += '"';
    for (size_t n = Pick(12); n > 0; --n) out += pieces[Pick(std::size(pieces))];
    out += '"';
  }

  void Integer(std::string& out) {
    // Values on both sides of the signed and unsigned 32-bit and 64-bit limits, where a number no
    // longer fits the smaller type.
    static const char* edges[] = {"0",
                                  "-0",
                                  "2147483647",
                                  "2147483648",
                                  "-2147483648",
                                  "-2147483649",
                                  "4294967295",
                                  "4294967296",
                                  "9223372036854775807",
                                  "9223372036854775808",
                                  "-9223372036854775808",
                                  "18446744073709551615"};
    if (Pick(3) == 0) {
      out += edges[Pick(std::size(edges))];
    } else {
      // The random shift of 0 to 62 bits varies the size of the number: a shift of 60, for
      // example, leaves only -8 to 7.
      out += std::to_string(int64_t(random_()) >> Pick(63));
    }
  }

  void Decimal(std::string& out) {
    // Normal doubles only: the reader's scaling is not exact near the subnormal range.
    const double x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random_), int(Pick(1800)) - 900);
    char text[40];
    std::snprintf(text, sizeof text, Pick(2) ? "%.17g" : "%.6e", x);
    out += text;
  }

  void Long(std::string& out) {
    if (Pick(2)) out += '-';
    // The first digit is never 0, so the number has no leading zeros. With 19 to 43 more digits it
    // has 20 to 44, at or beyond the 20 digits of the largest 64-bit value.
    out += char('1' + Pick(9));
    for (size_t n = 19 + Pick(25); n > 0; --n) out += char('0' + Pick(10));
    if (Pick(2)) {
      out += '.';
      for (size_t n = 1 + Pick(20); n > 0; --n) out += char('0' + Pick(10));
    }
  }

  std::mt19937_64 random_;
};

bool NearlyEqual(double a, double b) {
  // NaN compares unequal even to itself, so two NaNs have to be matched explicitly.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The plain comparison covers two zeros and two equal infinities, whose difference would be NaN.
  // Otherwise the tolerance is relative to the larger of the two values.
  return a == b || std::fabs(a - b) <= 1e-14 * std::fmax(std::fabs(a), std::fabs(b));
}

double TextNumber(const JsonValue& v) { return std::strtod(qv::text::ToUtf8(v.Text()).c_str(), nullptr); }

// Doubles may differ in their last bits (the reader scales by powers of ten), and a large double
// comes back as a number kept as text; everything else must be identical.
void ExpectSame(const JsonValue& a, const JsonValue& b, const std::string& where) {
  const uint16_t fa = a.Flags(), fb = b.Flags();
  // One double is enough to choose the numeric comparison, as the other side may be a number kept
  // as text, which TextNumber converts.
  if (fa == jsonflags::kDouble || fb == jsonflags::kDouble) {
    const double x = fa == jsonflags::kDouble ? a.Double() : TextNumber(a);
    const double y = fb == jsonflags::kDouble ? b.Double() : TextNumber(b);
    EXPECT_TRUE(NearlyEqual(x, y)) << where << ": " << x << " vs " << y;
    return;
  }
  // Two values may differ in kInline and still be the same; the other flags must match. A failed
  // assertion leaves this call before the accessors below are used on a value of another type.
  ASSERT_EQ(fa & ~jsonflags::kInline, fb & ~jsonflags::kInline) << where;
  if (a.IsText()) {
    EXPECT_EQ(a.Text(), b.Text()) << where;
  } else if (a.Type() == 3 || a.Type() == 4) {
    // Without equal counts the loop could index past the end of b.
    ASSERT_EQ(a.Count(), b.Count()) << where;
    for (uint32_t i = 0; i < a.Count(); ++i) {
      // Type 3 holds named members and type 4 plain elements. They are compared by position, so
      // order counts and repeated names cause no confusion.
      if (a.Type() == 3) {
        ExpectSame(a.Members()[i].name, b.Members()[i].name, where + "/name");
        ExpectSame(a.Members()[i].value, b.Members()[i].value, where + "/" + std::to_string(i));
      } else {
        ExpectSame(a.Elements()[i], b.Elements()[i], where + "/" + std::to_string(i));
      }
    }
  } else if (a.Type() == 6) {
    EXPECT_EQ(a.Uint64(), b.Uint64()) << where;  // 32-bit numbers leave the upper bytes zero
  }
}

TEST(JsonRoundTrip, ReadWriteReadKeepsTheDocument) {
  ScratchFolder folder;
  const std::u16string file = folder.WideFile("round.json");
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    const std::string source = JsonGenerator(seed).Document();
    // Prints the generated document with a failure.
    SCOPED_TRACE(source);
    JsonDoc first;
    ASSERT_EQ(first.ParseText(source.data(), source.size()), 0);
    JsonBuilder writer(&first);
    // The writer works on the tree of first without copying it, so first must live longer than the
    // writer; being declared earlier, it is destroyed later.
    writer.root = first.root;
    const std::u16string text = writer.ToText();

    JsonDoc fromText;
    // The writer's text is UTF-16 while the source above was UTF-8; ParseText takes both, with the
    // length in bytes.
    ASSERT_EQ(fromText.ParseText(text.data(), 2 * text.size()), 0) << qv::text::ToUtf8(text);
    ExpectSame(*first.root, *fromText.root, "text");

    // Each seed saves under the same file name, so a save must replace the whole file, or a
    // shorter document would keep the tail of a longer one.
    ASSERT_EQ(writer.SaveFile(file.c_str()), 0);
    JsonDoc fromFile;
    ASSERT_EQ(fromFile.ParseFile(file.c_str()), 0);
    ExpectSame(*first.root, *fromFile.root, "file");
  }
}

// Arrays around the reader's first room for values (128) and the root container that becomes its
// chunk, nesting around the writer's first room for levels (32) and up to the reader's bound:
// each text reads and writes back as it was.
TEST(JsonRoundTrip, LongAndDeepDocumentsComeBackUnchanged) {
  const auto numbers = [](int n) {
    std::string out = "[";
    // Values start at -300 and rise by 7, so both signs and several lengths occur. There are no
    // spaces, because the written text is compared with the source exactly.
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(i * 7 - 300);
    return out + "]";
  };
  const auto nested = [](int depth) {
    std::string out;
    // Objects and arrays alternate from the outside in: nested(2) gives {"k\n":["x",0]}, with the
    // newline as an escape. The second loop closes them in reverse.
    for (int i = 0; i < depth; ++i) out += i % 2 ? "[\"x\"," : "{\"k\\n\":";
    out += "0";
    for (int i = depth; i-- > 0;) out += i % 2 ? "]" : "}";
    return out;
  };
  std::vector<std::string> texts;
  for (int n : {126, 127, 128, 129, 400, 20000}) {
    texts.push_back(numbers(n));
    // A member after the long array, and a second array in the next text, show that values
    // following it stay intact.
    texts.push_back(R"({"list":)" + numbers(n) + R"(,"after":"tail"})");
    texts.push_back("[" + numbers(n) + "," + numbers(n / 2) + "]");
  }
  for (int depth : {31, 32, 33, 34, 200, 512}) texts.push_back(nested(depth));
  for (const std::string& source : texts) {
    // Cut to 80 characters, because the largest sources hold tens of thousands of numbers.
    SCOPED_TRACE(source.substr(0, 80));
    JsonDoc doc;
    ASSERT_EQ(doc.ParseText(source.data(), source.size()), 0);
    JsonBuilder writer(&doc);
    writer.root = doc.root;
    EXPECT_EQ(qv::text::ToUtf8(writer.ToText()), source);
  }
}

// A double of each kind that has tripped readers: any bit pattern, subnormals, 17-digit values
// below 0.1 and values from 1e16 to 1e21, either sign.
double RandomDouble(std::mt19937_64& random) {
  // Cases 0 and 1 leave x at 0 and deliver their value through bits; the test after the switch
  // tells them from the other two.
  double x = 0;
  uint64_t bits = random();
  switch (random() % 4) {
    case 0: break;
    case 1:
      bits &= (uint64_t(1) << 52) - 1;  // exponent field 0
      break;
    case 2: {
      // Gives 17 digits, from 10^16 up to just under 10^17. With an exponent of -18 to -29 the
      // value stays below 0.1.
      const uint64_t digits = 10000000000000000ull + random() % 90000000000000000ull;
      x = std::strtod((std::to_string(digits) + "e-" + std::to_string(18 + random() % 12)).c_str(), nullptr);
      break;
    }
    // The power runs from 0 to 5 in steps of a millionth, which spans 1e16 to 1e21.
    case 3: x = 1e16 * std::pow(10.0, double(random() % 5000001) / 1000000.0); break;
  }
  if (x != 0) return random() % 2 ? -x : x;
  std::memcpy(&x, &bits, sizeof x);
  // A random pattern can also be an infinity or NaN, which the test does not cover, so 1.0 takes
  // its place.
  return std::isfinite(x) ? x : 1.0;
}

// Every finite double the writer lays out reads back as that double, to the bit, from a text and
// from a file.
TEST(JsonRoundTrip, AMillionDoublesComeBackBitIdentical) {
  std::mt19937_64 random(20261227);
  ScratchFolder folder;
  for (int batch = 0; batch < 10; ++batch) {
    JsonBuilder builder;
    JsonValue* root = builder.BeginRoot();
    // The root has to become an array before values can be appended to it.
    root->SetEmpty(jsonflags::kArray);
    std::vector<double> written(100000);
    for (double& x : written) {
      x = RandomDouble(random);
      JsonValue value;
      value.SetNumber(jsonflags::kDouble, x);
      root->PushBack(value, builder.Pool());
    }
    JsonDoc doc;
    // Only the first batch takes the route through a file; the other nine go through a text.
    if (batch == 0) {
      ASSERT_EQ(builder.SaveFile(folder.WideFile("doubles.json").c_str()), 0);
      ASSERT_EQ(doc.ParseFile(folder.WideFile("doubles.json").c_str()), 0);
    } else {
      const WCHAR* text = builder.ToText();
      ASSERT_EQ(doc.ParseText(text, 2 * std::char_traits<char16_t>::length(text)), 0);
    }
    ASSERT_EQ(doc.root->Count(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
      const JsonValue& read = doc.root->Elements()[i];
      ASSERT_EQ(read.Flags(), jsonflags::kDouble) << FormatDouble(written[i]).chars;
      // Comparing bits also tells -0.0 from 0.0, which == would treat as equal.
      ASSERT_EQ(std::bit_cast<uint64_t>(read.Double()), std::bit_cast<uint64_t>(written[i]))
          << FormatDouble(written[i]).chars;
    }
  }
}

}  // namespace
}  // namespace deployconf::testing
