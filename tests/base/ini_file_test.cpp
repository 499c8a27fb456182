#include <gtest/gtest.h>

#include <stdexcept>

#include "base/ini_file.h"

namespace rec {
namespace {

TEST(IniFile, ReadsKeysByTheRules) {
  const IniFile ini = IniFile::parse(
      "\xEF\xBB\xBF; comment\r\n"
      "[RECORDER]\r\n"
      "  PORT :  5010  \r\n"
      "# another\n"
      "\n"
      "Allowed_Origin=http://x:1\n"
      "[recorder]\n"
      "port = 1\n"
      "[other]\n"
      "empty =\n"
      "url = a=b:c\n");
  EXPECT_EQ(ini.get("RECORDER", "port"), "5010");
  EXPECT_EQ(ini.get("RECORDER", "PoRt"), "5010");
  EXPECT_EQ(ini.get("RECORDER", "allowed_origin"), "http://x:1");
  EXPECT_EQ(ini.get("recorder", "port"), "1");
  EXPECT_EQ(ini.get("other", "empty"), "");
  EXPECT_EQ(ini.get("other", "url"), "a=b:c");
  EXPECT_FALSE(ini.get("Recorder", "port"));
  EXPECT_FALSE(ini.hasSection("Recorder"));
  EXPECT_FALSE(ini.get("other", "missing"));
}

TEST(IniFile, RefusesInvalidText) {
  const char* cases[] = {
      "port = 5002\n",                    // key before any section
      "[a]\nport = 1\nPORT = 2\n",        // duplicate key, any case
      "[a]\n[a]\n",                       // duplicate section
      "[a]\njust words\n",                // neither section nor key
      "[a]\n= value\n",                   // key without a name
      "[a\n",                             // unclosed header
      "[]\n",                             // empty name
  };
  for (const char* text : cases) EXPECT_THROW(IniFile::parse(text), std::invalid_argument) << text;
  try {
    IniFile::parse("[a]\n\nnope\n");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

TEST(IniFile, WritesSectionsAndLowerCaseKeys) {
  IniFile ini = IniFile::parse("; dropped\n[recorder]\nPort: 7\n");
  ini.addSection("RECORDER");
  ini.set("RECORDER", "port", "5002");
  EXPECT_EQ(ini.write("\n"), "[recorder]\nport = 7\n\n[RECORDER]\nport = 5002\n\n");
  EXPECT_EQ(IniFile::parse(ini.write("\r\n")).write("\n"), ini.write("\n"));

  IniFile fresh = IniFile::parse("");
  fresh.set("RECORDER", "PORT", "5002");
  fresh.set("RECORDER", "port", "5003");
  EXPECT_EQ(fresh.write("\r\n"), "[RECORDER]\r\nport = 5003\r\n\r\n");
}

}  // namespace
}  // namespace rec
