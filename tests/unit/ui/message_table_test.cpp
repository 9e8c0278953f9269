/*
 * Tests the lookup of translated texts in a block that is appended to a program file. Load writes
 * such a file into a temporary folder and lets LoadMessageTable scan it for the marker; Localize
 * then asks for a text, which is found by the CRC key made from its kind, extra string and English
 * wording. The table is global state, so it is reset before and after each test, and a further
 * load within a test replaces the earlier table. The cases cover keys, escapes, size limits, the
 * reach of the scan, and the direction and scale entries.
 */
#include "archive/block_format.h"
#include "base/globals.h"
#include "support/temp_folder.h"
#include "ui/message_table.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

const std::string MARKER = "***messages***";

std::string Signature() {
  uint8_t Bytes[SIGNATURE_SIZE];
  MakeSignature(Bytes);
  // The length is passed explicitly, so a zero byte in the signature would not cut the string
  // short.
  return std::string(reinterpret_cast<const char*>(Bytes), SIGNATURE_SIZE);
}

class MessageTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    ResetMessageTable();
  }
  void TearDown() override {
    ResetMessageTable();
    ResetGlobals();
  }

  // A module of Before filler bytes, then the block, then After.
  void Load(const std::string& Block, size_t Before = 100, const std::string& After = "") {
    Folder.WriteFile("setup.exe", std::string(Before, 'x') + Block + After);
    LoadMessageTable(Folder.Path("setup.exe").c_str());
  }
  // Builds a whole block: marker line, entries and the zero byte that ends the text. The zero is
  // added as a counted string because appending a "\0" literal would add nothing.
  void LoadLines(const std::string& Lines) { Load(MARKER + "\r\n" + Lines + std::string(1, 0)); }

  static std::string Localize(const char* Text, TextKind Kind = TEXT_STRING,
                              const char* Extra = nullptr, size_t Capacity = 256) {
    // The buffer is filled with question marks, so the result depends on LocalizeText writing its
    // own terminator.
    std::string Out(Capacity, '?');
    LocalizeText(Text, Out.data(), Capacity, Extra, Kind);
    return Out.c_str();
  }

  TempFolder Folder;
};

TEST_F(MessageTableTest, KeysAreTheCrcOfPrefixExtraAndText) {
  struct Case {
    const char* Text;
    const char* Extra;
    TextKind Kind;
    const char* Key;
  };
  const Case Cases[] = {
      {"Close", nullptr, TEXT_STRING, "28968711"},
      {"", nullptr, TEXT_STRING, "1b0ecf0b"},
      {"LTR", "LTR", TEXT_DIALOG, "50a17ae8"},
      {"", "STARTDLG", TEXT_DIALOG, "3478d231"},
  };
  for (const Case& C : Cases) {
    char Key[9];
    MakeMessageKey(C.Text, C.Extra, C.Kind, Key);
    EXPECT_STREQ(Key, C.Key) << C.Text;
  }
}

TEST_F(MessageTableTest, WithoutABlockEveryTextStaysAsItIs) {
  Load("no marker here", 5000);
  EXPECT_EQ(Messages().BlockText, nullptr);
  EXPECT_FALSE(Messages().RightToLeft);
  EXPECT_EQ(Localize("Close"), "Close");
  // The capacity includes the terminator: 6 bytes leave room for the five characters "Extra".
  EXPECT_EQ(Localize("Extracting %s", TEXT_STRING, nullptr, 6), "Extra");
  char InPlace[16] = "Cancel";
  // Source and destination are the same buffer here, which LocalizeText has to support even when
  // there is no translation.
  LocalizeText(InPlace, InPlace, sizeof InPlace, "STARTDLG", TEXT_DIALOG);
  EXPECT_STREQ(InPlace, "Cancel");
  LoadMessageTable(Folder.Path("missing.exe").c_str());
  EXPECT_EQ(Messages().BlockText, nullptr);
}

TEST_F(MessageTableTest, TranslationsFromTheBlock) {
  LoadLines("28968711=\"Fermer\"\r\n"
            "\n\r\n"                                     // empty lines are harmless
            "2896871=\"short key\"\r\n"                  // not a key line
            "abc\r\n"                                    // neither
            "28968711=\"second line for the key\"\r\n"); // the first line wins
  ASSERT_NE(Messages().BlockText, nullptr);
  EXPECT_EQ(Localize("Close"), "Fermer");
  EXPECT_EQ(Localize("Close", TEXT_STRING, nullptr, 4), "Fer");
  EXPECT_EQ(Localize("Close", TEXT_DIALOG, "STARTDLG"), "Close"); // another kind, another key
  EXPECT_EQ(Localize("Error"), "Error");
  char InPlace[256] = "Close";
  LocalizeText(InPlace, InPlace, sizeof InPlace, nullptr, TEXT_STRING);
  EXPECT_STREQ(InPlace, "Fermer");
  EXPECT_EQ(std::strchr(Messages().BlockText, '\r'), nullptr); // line ends became form feeds
}

TEST_F(MessageTableTest, EscapesAndTheLastQuoteCut) {
  // A key is eight hexadecimal digits plus the terminating zero.
  char Key[4][9];
  MakeMessageKey("a", nullptr, TEXT_STRING, Key[0]);
  MakeMessageKey("b", nullptr, TEXT_STRING, Key[1]);
  MakeMessageKey("c", nullptr, TEXT_STRING, Key[2]);
  MakeMessageKey("d", nullptr, TEXT_STRING, Key[3]);
  // In the block the quotes inside a value are written with a backslash. The value for "d" has no
  // closing quote, so the cut falls on its escaped quote, and the backslash left at the end yields
  // no character.
  LoadLines(std::string(Key[0]) + "=\"say \\\"hi\\\"\"\r\n" + Key[1] +
            "=\"1\\n2\\r3\\t4\\\\5\\x6\\\"\"  \r\n" + // the cut drops what follows
            Key[2] + "=\"no closing quote\r\n" + Key[3] + "=\"last line \\\"" +
            std::string(300, 'z'));
  EXPECT_EQ(Localize("a"), "say \"hi\"");
  // A backslash before a letter that is no known escape stays, so \x6 comes through as it is
  // written.
  EXPECT_EQ(Localize("b"), "1\n2\r3\t4\\5\\x6\"");
  // With no quote to cut at, the value runs to the end of its line and keeps the form feed that
  // replaced the carriage return.
  EXPECT_EQ(Localize("c"), "no closing quote\f");
  // The last line is taken to 255 characters; its last quote is the escaped one.
  EXPECT_EQ(Localize("d"), "last line ");
}

TEST_F(MessageTableTest, LastLineIsTakenTo255Characters) {
  // The limit counts the value without key and opening quote: 255 of the 300 letters come back
  // although the buffer of 1024 could hold them all.
  LoadLines("28968711=\"" + std::string(300, 'z'));
  EXPECT_EQ(Localize("Close", TEXT_STRING, nullptr, 1024), std::string(255, 'z'));
}

TEST_F(MessageTableTest, KeysMatchByteWise) {
  // The equals sign must follow the eighth digit directly, so a blank between them spoils the
  // match.
  LoadLines("28968711 =\"blank before\"\r\n"
            "2896871=\"seven digits\"\r\n");
  EXPECT_EQ(Localize("Close"), "Close");
  LoadLines("1B0ECF0B=\"upper case\"\r\n");
  EXPECT_EQ(Localize(""), "");
  LoadLines("1b0ecf0b=\"absent message\"\r\n");
  EXPECT_EQ(Localize(""), "absent message"); // what every absent string-table ID then reads
  EXPECT_NE(FindMessageKey("1b0ecf0b"), nullptr);
  EXPECT_EQ(FindMessageKey("1b0ecf0c"), nullptr);
}

TEST_F(MessageTableTest, WhereTheMarkerIsFound) {
  const std::string Block = MARKER + "\r\n28968711=\"Fermer\"\r\n" + std::string(1, 0);
  struct Case {
    size_t MarkerAt;
    bool Found;
  };
  // Reads of 8192 bytes advance by 8176. The sixth starts at 40880 and ends at 49072, so a marker
  // at 49065 is cut there and found by the seventh. The 64th starts at 515088, and its offset 8176
  // is 523264, the last position that still counts.
  const Case Cases[] = {
      {0, true},
      {8190, true}, // across the first read boundary: the 16-byte overlap finds it
      {8176 * 5 + 8185, true},
      {523264, true},  // the last place the 64th read looks at
      {523265, false}, // beyond the 64 reads
  };
  for (const Case& C : Cases) {
    Load(Block, C.MarkerAt, std::string(20000, 'y'));
    EXPECT_EQ(Localize("Close"), C.Found ? "Fermer" : "Close") << C.MarkerAt;
  }
}

TEST_F(MessageTableTest, TheArchiveSignatureEndsTheScan) {
  const std::string Block = MARKER + "\r\n28968711=\"Fermer\"\r\n" + std::string(1, 0);
  Load(Signature() + std::string(500, 'a') + Block, 1000);
  EXPECT_EQ(Messages().BlockText, nullptr);
  // Its first six bytes are enough, even across a read boundary.
  Load(Signature().substr(0, 6) + std::string(500, 'a') + Block, 8189);
  // The six bytes lie at 8189 to 8194 and so straddle the end of the first read at 8192.
  EXPECT_EQ(Messages().BlockText, nullptr);
  // A signature after the block does not matter.
  Load(Block, 1000, Signature());
  EXPECT_EQ(Localize("Close"), "Fermer");
}

TEST_F(MessageTableTest, TheBlockIsReadAs65536BytesUpToItsFirstZero) {
  const std::string Head = MARKER + "\r\n";
  const std::string Line = "28968711=\"Fermer\"\r\n";
  // The newlines fill the block so that the entry ends exactly at byte 65536; as empty lines they
  // do not disturb the lookup.
  Load(Head + std::string(65536 - Head.size() - Line.size(), '\n') + Line);
  EXPECT_EQ(Localize("Close"), "Fermer");
  EXPECT_EQ(Messages().BlockSize, 65536u);
  // A line that starts five bytes before the limit has lost its key.
  Load(Head + std::string(65536 - Head.size() - 5, '\n') + Line);
  EXPECT_EQ(Localize("Close"), "Close");
  Load(Head + std::string(1, 0) + Line);
  EXPECT_EQ(Localize("Close"), "Close");
  // BlockSize counts the marker line but not the zero: 14 marker bytes and the line end give 16.
  EXPECT_EQ(Messages().BlockSize, Head.size());
}

TEST_F(MessageTableTest, DirectionAndScale) {
  // These are the two TEXT_DIALOG keys from the key test: "LTR" with the extra "LTR", and the
  // empty text with "STARTDLG". The scale is written as width, asterisk, height in percent.
  LoadLines("50a17ae8=\"RTL\"\r\n3478d231=\"120*110\"\r\n");
  EXPECT_TRUE(Messages().RightToLeft);
  int Width = 0, Height = 0;
  EXPECT_TRUE(DialogScale("STARTDLG", Width, Height));
  EXPECT_EQ(Width, 120);
  EXPECT_EQ(Height, 110);
  EXPECT_FALSE(DialogScale("LICENSEDLG", Width, Height));
  // Without an entry both outputs are set to 100, so the 120 and 110 of the previous call do not
  // linger.
  EXPECT_EQ(Width, 100);
  EXPECT_EQ(Height, 100);

  char Key[9];
  MakeMessageKey("", "LICENSEDLG", TEXT_DIALOG, Key);
  LoadLines("50a17ae8=\"rtl\"\r\n3478d231=\"wide\"\r\n" + std::string(Key) + "=\"*90x\"\r\n");
  // The direction value is compared with case, so "rtl" does not switch it.
  EXPECT_FALSE(Messages().RightToLeft);
  EXPECT_FALSE(DialogScale("STARTDLG", Width, Height)); // no "*": not a scale
  EXPECT_TRUE(DialogScale("LICENSEDLG", Width, Height));
  EXPECT_EQ(Width, 0); // no digits before the "*"
  // Reading the number stops at the first character that is no digit, so the "x" is ignored.
  EXPECT_EQ(Height, 90);
}

TEST_F(MessageTableTest, ANameWithoutBackslashIsTakenBesideTheProgram) {
  // This file has no zero byte at its end; the block then simply ends with the file.
  Folder.WriteFile("lang.bin", MARKER + "\r\n28968711=\"Fermer\"\r\n");
  Globals().ModulePath.Assign(Folder.Path("setup.exe").c_str());
  LoadMessageTable("lang.bin");
  EXPECT_EQ(Localize("Close"), "Fermer");
  Globals().ModulePath.Assign("setup.exe"); // a program path without a folder: no table
  LoadMessageTable("lang.bin");
  // The failed load also drops the table that the first load had set up.
  EXPECT_EQ(Messages().BlockText, nullptr);
}

} // namespace
