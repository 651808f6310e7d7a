// A small streaming JSON writer for the zephkit reports.
//
// The caller opens and closes objects and arrays, names members with Key and writes values;
// commas, indentation and escaping are the writer's. A container opened as multi-line puts
// each member on a line of its own, indented by two spaces per level; any other container
// stays on one line (and so does everything inside it).
//
// Text: valid UTF-8 sequences are copied as they are; '"', '\' and the control characters are
// escaped; every byte that is not part of a valid UTF-8 sequence (a Latin-1 name, say) is
// written as \u00XX, XX being the byte, so the document stays valid JSON whatever the input.
// Numbers: the shortest text that reads back as the same 32-bit or 64-bit value; values that
// JSON cannot hold (NaN, infinities) are written as null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter {
 public:
  void BeginObject(bool multiLine = false);
  void EndObject();
  void BeginArray(bool multiLine = false);
  void EndArray();
  // The name of the next member of the open object.
  void Key(const std::string& name);

  void String(const std::string& text);
  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
  void Float(float value);
  void Double(double value);

  // The document so far; complete once every container is closed.
  const std::string& Text() const { return text; }

  // The JSON form of a text, quotes included.
  static std::string Quote(const std::string& text);
  // The shortest decimal forms that read back as the same value ("null" when not finite).
  static std::string FormatFloat(float value);
  static std::string FormatDouble(double value);

 private:
  struct Level {
    bool multiLine;
    bool empty;
  };

  // Writes the separator and indentation a value or key needs at the current place.
  void BeforeValue();
  void Open(char bracket, bool multiLine);
  void Close(char bracket);

  std::string text;
  std::vector<Level> levels;
  bool afterKey = false;
};
