// Our model against an independent variant H implementation, live: Debian's python3-ppmd codes
// the corpus at several orders and memory sizes, and our model, driven through that package's
// range coder (oracle_coder.h), must produce the same bytes and decode the package's bytes.
// Skipped when the package is not installed (scripts/setup.sh installs it).

#include "../oracle_coder.h"
#include "../ppm_test_data.h"
#include "ppm/model_decode.h"
#include "ppm/model_encode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ppm_test::Bytes;

constexpr uint32_t MB = 1u << 20;
constexpr const char* PYTHON = "/usr/bin/python3";

struct OracleCase {
  // Serves twice: it selects the in-memory corpus in CorpusOf and is the name of the input file
  // that the script reads from the test folder, so a new value needs both.
  const char* Corpus;
  int Order;
  uint32_t Memory;
  bool EndMark;
};

const OracleCase CASES[] = {
    {"text", 2, 1 * MB, false},   {"text", 6, 1 * MB, false},    {"text", 16, 1 * MB, false},
    {"text", 64, 1 * MB, false},  {"text", 2, 16 * MB, false},   {"text", 6, 16 * MB, false},
    {"text", 16, 16 * MB, false}, {"text", 64, 16 * MB, false},  {"text", 2, 256 * MB, false},
    {"text", 6, 256 * MB, false}, {"text", 16, 256 * MB, false}, {"text", 64, 256 * MB, false},
    {"text", 8, 3000, false},     {"binary", 8, 2048, false},    {"binary", 32, 1 * MB, false},
    {"binary", 4, 10000, true},   {"text", 6, 16 * MB, true},
};

// The package codes a whole buffer in one call; the end mark goes through its low-level binding.
const char* const ENCODE_SCRIPT = R"(
import io, sys, ppmd
from _ppmd import lib
src, dst, order, mem, mark = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == '1'
out = io.BytesIO()
enc = ppmd.Ppmd7Encoder(out, order, mem)
enc.encode(open(src, 'rb').read())
if mark:
    lib.Ppmd7_EncodeSymbol(enc.ppmd, enc.rc, -1)
enc.flush()
enc.close()
open(dst, 'wb').write(out.getvalue())
)";

Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  // A file that can't be opened gives an empty vector rather than an error, so callers that need
  // content have to check for it.
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const Bytes& Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

// Real prose and code from this repository, then generated English text: 1.2 MB.
Bytes TextCorpus() {
  Bytes Corpus;
  for (const char* Name : {"README.md", "docs/architecture.md", "src/ppm/model.cpp",
                           "src/ppm/model.h", "src/ppm/sub_allocator.cpp"}) {
    const Bytes File = ReadFile(std::string(VEXLOR_SOURCE_DIR) + "/" + Name);
    Corpus.insert(Corpus.end(), File.begin(), File.end());
  }
  // The generated text fills whatever the files leave of 1200000 bytes, so the total stays fixed
  // when they change. Their sum has to stay below that number, because the unsigned subtraction
  // would wrap.
  const Bytes Generated = ppm_test::EnglishText(1200000 - Corpus.size(), 7);
  Corpus.insert(Corpus.end(), Generated.begin(), Generated.end());
  return Corpus;
}

Bytes BinaryCorpus() {
  Bytes Corpus = ppm_test::BinaryRecords(600000);
  const Bytes Noise = ppm_test::RandomBytes(100000);
  Corpus.insert(Corpus.end(), Noise.begin(), Noise.end());
  return Corpus;
}

class PpmOracleTest : public ::testing::TestWithParam<OracleCase> {
protected:
  static void SetUpTestSuite() {
    const std::string Probe = std::string(PYTHON) + " -c 'import ppmd, _ppmd' 2>/dev/null";
    // Folder stays null on this return and on the next one, and the test takes a null Folder as
    // its signal to skip.
    if (std::system(Probe.c_str()) != 0) return;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char Template[] = "/tmp/vexlor-ppm-oracle-XXXXXX";
    if (mkdtemp(Template) == nullptr) return;
    Folder = new std::string(Template);
    Corpora[0] = TextCorpus();
    Corpora[1] = BinaryCorpus();
    WriteFile(*Folder + "/text", Corpora[0]);
    WriteFile(*Folder + "/binary", Corpora[1]);
    // strlen leaves out the terminating zero, which would otherwise end up in the Python source.
    WriteFile(*Folder + "/encode.py",
              Bytes(ENCODE_SCRIPT, ENCODE_SCRIPT + std::strlen(ENCODE_SCRIPT)));
  }
  static void TearDownTestSuite() {
    if (Folder != nullptr) {
      const std::string Remove = "rm -rf '" + *Folder + "'";
      EXPECT_EQ(std::system(Remove.c_str()), 0);
      delete Folder;
      Folder = nullptr;
    }
  }

  // The package's stream for a case.
  static Bytes PackageStream(const OracleCase& Case) {
    const std::string Output = *Folder + "/out";
    // The argument order is the script's sys.argv[1] to [5]: input, output, order, memory in bytes
    // and end mark as 1 or 0.
    const std::string Command = std::string(PYTHON) + " '" + *Folder + "/encode.py' '" + *Folder +
                                "/" + Case.Corpus + "' '" + Output + "' " +
                                std::to_string(Case.Order) + " " + std::to_string(Case.Memory) +
                                (Case.EndMark ? " 1" : " 0");
    // EXPECT and not ASSERT, since gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    return ReadFile(Output);
  }
  static const Bytes& CorpusOf(const OracleCase& Case) {
    return Corpora[std::string(Case.Corpus) == "text" ? 0 : 1];
  }

  // Static, so that the corpora and the folder are built once for the suite and shared by its
  // cases.
  static std::string* Folder;
  static Bytes Corpora[2];
};

std::string* PpmOracleTest::Folder = nullptr;
Bytes PpmOracleTest::Corpora[2];

TEST_P(PpmOracleTest, ModelCodesAndDecodesLikeTheIndependentImplementation) {
  if (Folder == nullptr)
    GTEST_SKIP() << "python3-ppmd is not installed (apt-get install python3-ppmd)";
  const OracleCase& Case = GetParam();
  {
    const Bytes& Input = CorpusOf(Case);
    const Bytes Expected = PackageStream(Case);
    ASSERT_FALSE(Expected.empty());

    PpmModel Encoder;
    // Memory comes first, then StartModel. The decoder below repeats both calls with the same
    // values, because its model has to pass through the same states as the encoder's.
    ASSERT_TRUE(Encoder.ReserveMemory(Case.Memory));
    Encoder.StartModel(Case.Order);
    OracleRangeEncoder Out;
    for (const uint8_t Byte : Input)
      Encoder.EncodeSymbol(Out, Byte);
    // The mark goes after the last byte and before Flush, the order the script uses too.
    if (Case.EndMark) Encoder.EncodeSymbol(Out, -1);
    Out.Flush();
    // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes instead of dumping both
    // streams.
    EXPECT_TRUE(Out.Out == Expected)
        << "our stream has " << Out.Out.size() << " bytes, theirs " << Expected.size();
    // Makes sure the small-memory cases really exercise a model restart. Order 2 with 1 MB and
    // order 4 with 10000 bytes fall outside the condition and are not held to it.
    if (Case.Memory <= 1 * MB && Case.Order >= 6) EXPECT_GT(Encoder.RestartCount(), 0u);

    PpmModel Decoder;
    ASSERT_TRUE(Decoder.ReserveMemory(Case.Memory));
    Decoder.StartModel(Case.Order);
    // Reads the package's stream, not ours, so decoding is checked even where the encoder's output
    // differs.
    OracleRangeDecoder In(Expected.data(), Expected.size());
    ASSERT_TRUE(In.Init());
    size_t Matching = 0;
    // Stops at the first wrong symbol. A negative result can't equal a byte, so a decoding failure
    // ends the loop too, and Matching is then the offset of the first difference.
    while (Matching < Input.size() && Decoder.DecodeSymbol(In) == Input[Matching])
      Matching++;
    EXPECT_EQ(Matching, Input.size()) << "decoded bytes differ from " << Matching;
    if (Case.EndMark) EXPECT_EQ(Decoder.DecodeSymbol(In), -1);
    std::printf("restarts: %u\n", Encoder.RestartCount());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PpmOracleTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<OracleCase>& Info) {
                           const OracleCase& Case = Info.param;
                           // Test names must be unique and made of letters, digits and
                           // underscores. Order 6 with 16 MB of text occurs with and without the
                           // mark, so without the suffix both would be text_order6_memory16777216.
                           return std::string(Case.Corpus) + "_order" + std::to_string(Case.Order) +
                                  "_memory" + std::to_string(Case.Memory) +
                                  (Case.EndMark ? "_endmark" : "");
                         });

} // namespace
