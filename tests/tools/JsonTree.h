// A strict reader of JSON documents for the tool tests: what a tool prints must be valid JSON
// (RFC 8259: no trailing commas, no NaN, no raw control characters, valid UTF-8 in strings),
// and the tests look values up by path.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jsontree {

// Turns a JSON text into a tree of values that a test walks by member name and array index. The
// parser goes through the text once by recursive descent, moving a single cursor that its methods
// share, and builds each value as it meets it. A fault at any point ends the parse with an
// exception, so a caller gets a complete tree or none. Lookups return references into the tree, so
// the root value must outlive them.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // strings decoded to UTF-8
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // in document order

  bool IsNull() const { return kind == Kind::Null; }
  // The member of an object (throws when absent or when this is no object).
  const Value& operator[](const std::string& key) const {
    if (kind != Kind::Object) throw std::runtime_error("not an object (looking for \"" + key + "\")");
    // Duplicate names are all kept by the parser; the first in document order wins here.
    for (const auto& m : members)
      if (m.first == key) return m.second;
    throw std::runtime_error("no member \"" + key + "\"");
  }
  const Value& operator[](std::size_t index) const {
    if (kind != Kind::Array || index >= items.size()) throw std::runtime_error("no array element");
    return items[index];
  }
  // Does not throw on another kind of value: its member list is empty, so the answer is false.
  bool Has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
  // Scalars give 0, strings included, because their member list is empty.
  std::size_t Size() const { return kind == Kind::Array ? items.size() : members.size(); }
  // An array of numbers.
  std::vector<double> Numbers() const {
    std::vector<double> out;
    // One element of another kind rejects the whole array; a value with no items gives an empty
    // vector.
    for (const Value& v : items) {
      if (v.kind != Kind::Number) throw std::runtime_error("not a number");
      out.push_back(v.number);
    }
    return out;
  }
};

// Each parse method starts with the cursor on its first character and leaves it just past its
// last. ParseValue skips the white space before a value but not after it, so callers call Space()
// before they look at what follows.
class Parser {
 public:
  explicit Parser(const std::string& text) : s(text) {}

  // The whole text as one value; throws std::runtime_error naming the offset of a fault.
  Value Document() {
    Value v = ParseValue(0);
    Space();
    // Without this check a valid beginning would be enough: "{} x" would pass as an empty object.
    if (i != s.size()) Fail("text after the document");
    return v;
  }

 private:
  // The offset is wherever the cursor stands, which for a bad hex digit or escape character is one
  // past that character.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("invalid JSON at byte " + std::to_string(i) + ": " + what);
  }
  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Moves the cursor only on a match, so alternatives can be tried one after another at the same
  // place.
  bool Literal(const char* word) {
    const std::string w(word);
    if (s.compare(i, w.size(), w) != 0) return false;
    i += w.size();
    return true;
  }
  // Past the end it gives 0, which is no valid continuation byte, so the UTF-8 checks reject a
  // sequence cut short without bounds tests of their own. Unsigned values keep bytes from 0x80 up
  // from comparing as negative.
  unsigned Byte(std::size_t k) const { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; }

  Value ParseValue(int depth) {
    // Bounds the recursion, and so the stack. The root has depth 0, so 201 nested arrays pass if
    // the innermost is empty, and a value inside that one fails.
    if (depth > 200) Fail("nested too deeply");
    Space();
    if (i >= s.size()) Fail("unexpected end");
    Value v;
    const char c = s[i];
    if (c == '{') {
      v.kind = Value::Kind::Object;
      ++i;
      Space();
      // The empty object is handled before the loop, because after a comma the loop insists on
      // another name; that is what refuses {"a":1,}.
      if (i < s.size() && s[i] == '}') {
        ++i;
        return v;
      }
      for (;;) {
        Space();
        if (i >= s.size() || s[i] != '"') Fail("a member name must be a string");
        std::string key = ParseString();
        Space();
        if (i >= s.size() || s[i] != ':') Fail("':' expected");
        ++i;
        v.members.emplace_back(std::move(key), ParseValue(depth + 1));
        Space();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') {
          ++i;
          return v;
        }
        Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      ++i;
      Space();
      if (i < s.size() && s[i] == ']') {
        ++i;
        return v;
      }
      for (;;) {
        // In [1,] this call meets the ']' and fails in ParseNumber, so a trailing comma is refused
        // here too.
        v.items.push_back(ParseValue(depth + 1));
        Space();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == ']') {
          ++i;
          return v;
        }
        Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      v.kind = Value::Kind::String;
      v.text = ParseString();
      return v;
    }
    if (Literal("true") || Literal("false")) {
      v.kind = Value::Kind::Bool;
      // The cursor is just past the word: "true" ends in "ue" and "false" in "se", so the last two
      // letters tell them apart.
      v.boolean = s[i - 1] == 'e' && s[i - 2] == 'u';
      return v;
    }
    if (Literal("null")) return v;
    // Whatever matched nothing above is tried as a number, so NaN or a stray character ends in "a
    // value expected".
    v.kind = Value::Kind::Number;
    v.number = ParseNumber();
    return v;
  }

  double ParseNumber() {
    const std::size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    const auto digits = [&] {
      const std::size_t from = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      return i - from;
    };
    // A leading zero stands alone: for 01 the number ends after the 0, and the caller then fails
    // on the 1.
    if (i < s.size() && s[i] == '0') {
      ++i;
    } else if (digits() == 0) {
      Fail("a value expected");
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (digits() == 0) Fail("digits expected after '.'");
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (digits() == 0) Fail("digits expected in the exponent");
    }
    // The grammar is checked first because strtod alone would also take forms such as "inf" or
    // hexadecimal.
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
  }

  // Writes the shortest form: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::uint32_t Hex4() {
    if (i + 4 > s.size()) Fail("short \\u escape");
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s[i++];
      v <<= 4;
      if (h >= '0' && h <= '9') {
        v |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        v |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        v |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        Fail("bad hex digit");
      }
    }
    return v;
  }

  std::string ParseString() {
    ++i;  // the opening quote
    std::string out;
    for (;;) {
      if (i >= s.size()) Fail("unterminated string");
      const unsigned b = Byte(i);
      if (b == '"') {
        ++i;
        return out;
      }
      if (b < 0x20) Fail("raw control character in a string");
      if (b == '\\') {
        ++i;
        // A backslash at the very end yields '\0', which falls to the default case and fails.
        const char e = i < s.size() ? s[i++] : '\0';
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            std::uint32_t cp = Hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (!Literal("\\u")) Fail("lone high surrogate");
              const std::uint32_t low = Hex4();
              if (low < 0xDC00 || low > 0xDFFF) Fail("bad low surrogate");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              Fail("lone low surrogate");
            }
            AppendUtf8(out, cp);
            break;
          }
          default: Fail("bad escape");
        }
        continue;
      }
      // A raw byte sequence must be valid UTF-8.
      std::size_t length = 1;
      // Limits for the second byte only, narrowed for four lead bytes: after E0 and F0 they
      // exclude overlong forms, after ED the surrogates, and after F4 anything above U+10FFFF.
      // Lead bytes C0 and C1 could only begin overlong forms and are refused outright.
      unsigned low = 0x80, high = 0xBF;
      if (b >= 0x80) {
        if (b >= 0xC2 && b <= 0xDF) {
          length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
          length = 3;
          if (b == 0xE0) low = 0xA0;
          if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
          length = 4;
          if (b == 0xF0) low = 0x90;
          if (b == 0xF4) high = 0x8F;
        } else {
          Fail("invalid UTF-8");
        }
        if (Byte(i + 1) < low || Byte(i + 1) > high) Fail("invalid UTF-8");
        for (std::size_t k = 2; k < length; ++k)
          if (Byte(i + k) < 0x80 || Byte(i + k) > 0xBF) Fail("invalid UTF-8");
      }
      out.append(s, i, length);
      i += length;
    }
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& s;
  std::size_t i = 0;
};

// Parses a whole document (throws std::runtime_error when it is not valid JSON).
inline Value Parse(const std::string& text) { return Parser(text).Document(); }

}  // namespace jsontree
