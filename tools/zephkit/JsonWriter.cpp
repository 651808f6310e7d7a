/*
 * Builds a JSON document in one string, in the order the caller's calls arrive. Each key, value
 * and opening bracket first goes through BeforeValue, which looks at the innermost entry of the
 * level stack to decide on comma, line break and indentation. Open pushes a level and Close pops
 * it, so Begin and End calls must pair up. A key sets afterKey, and the value that follows uses it
 * up to land on the same line.
 */
#include "JsonWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there does not start one
// (stray continuation bytes, overlong forms, surrogates and values past U+10FFFF all count as
// invalid).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Subtracting from the size keeps a sequence cut off by the end of the text from being read past
  // it.
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

void AppendByteEscape(std::string& out, unsigned char b) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", b);
  out += buffer;
}

}  // namespace

std::string JsonWriter::Quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        AppendByteEscape(out, b);
        // Only the bad byte is consumed, so a valid sequence right after it is still recognised.
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (b < 0x20) {
          AppendByteEscape(out, b);
        } else {
          out += static_cast<char>(b);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// Tries 6 to 9 significant digits and stops at the first text that parses back to the same float.
// Nine are enough for any 32-bit float, so the last try needs no fallback.
std::string JsonWriter::FormatFloat(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return buffer;
}

// As FormatFloat, with 15 to 17 digits: 0.1 stops at 15, while 0.1 + 0.2 needs 17 and gives
// 0.30000000000000004.
std::string JsonWriter::FormatDouble(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

void JsonWriter::BeforeValue() {
  // The key already wrote the separator and marked the level as filled.
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (levels.empty()) return;
  Level& level = levels.back();
  if (!level.empty) text += level.multiLine ? "," : ", ";
  if (level.multiLine) {
    text += '\n';
    text.append(2 * levels.size(), ' ');
  }
  level.empty = false;
}

void JsonWriter::Open(char bracket, bool multiLine) {
  // Must run before the push, so that the bracket counts as a member of the enclosing container.
  BeforeValue();
  // Inside a one-line container everything stays on that line.
  const bool inLine = !levels.empty() && !levels.back().multiLine;
  levels.push_back(Level{multiLine && !inLine, true});
  text += bracket;
}

// Needs an open container. The level is popped first, so the bracket is indented like the line
// that opened it; an empty container closes directly as {} or [].
void JsonWriter::Close(char bracket) {
  const Level level = levels.back();
  levels.pop_back();
  if (level.multiLine && !level.empty) {
    text += '\n';
    text.append(2 * levels.size(), ' ');
  }
  text += bracket;
  if (levels.empty()) text += '\n';
}

void JsonWriter::BeginObject(bool multiLine) { Open('{', multiLine); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray(bool multiLine) { Open('[', multiLine); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(const std::string& name) {
  BeforeValue();
  text += Quote(name);
  text += ": ";
  afterKey = true;
}

void JsonWriter::String(const std::string& value) {
  BeforeValue();
  text += Quote(value);
}

void JsonWriter::Null() {
  BeforeValue();
  text += "null";
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  text += value ? "true" : "false";
}

void JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  text += std::to_string(value);
}

void JsonWriter::Float(float value) {
  BeforeValue();
  text += FormatFloat(value);
}

void JsonWriter::Double(double value) {
  BeforeValue();
  text += FormatDouble(value);
}
