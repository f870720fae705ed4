#include "vendor/reports/ead_signature.h"

#include "core/common/atomic_file.h"
#include "core/common/text.h"
#include "vendor/formats/signature.h"

namespace tervane {
namespace {

// The libraries' signing key. It marks files as made by these libraries; it protects no
// secret, and its public half is published with the file layouts.
constexpr char kEadPrivateKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXAIBAAKBgQCrzn/14Ik5Kdf/BZFGlQgUTxZxNq8G9q2Vc7wW7A7riFGAZCz3\n"
    "xXbX+B1fChwLFPLflajKhHeF5j0yIa5m6nRxKCXV3q4ObzdRFWvsdStftFYPYk4o\n"
    "NzlUovLAv2lruueuwBMH29iNFokeuLousx/DkFL2t+7g2AnOXpzM0EFkYwIDAQAB\n"
    "AoGABKEt5YxFZlrwTRjzTzmY3CM9cZONp9xh1RMnUF7QEBy+RX1tkMeraipvcC4v\n"
    "j0TjPo8j20Eyj1Mi9wTdVDyhIpgoa2rNOr7X129rrGPj1Z3CEihutNQ0DkqXUQCV\n"
    "wVVSpItsGvmHQWaddCGuHIq1J3qEQmF1drklOCyQpxdGEEECQQDajSRikidN/Zse\n"
    "7xs4Rh4JRLtyM7o820jCdWGzRfn/+beZi2+PClnW9ti0oxcaAqXg/4qSlX75N1Bi\n"
    "26GQ4ZQxAkEAyT7hJQn+UBuEyIT2aTiJDDyJyknLM1p+4bTOGfHhMYK2x1dpGJYc\n"
    "XQT5UAOipCy+o3okSVJl10roamJqK8hA0wJACJ34CUrp8dFGBHo5AIcDOCpVmbMg\n"
    "bLXYsJIgQAlKSiV2b79nrqQh1q/062pixsvD7pMky5LJZtofeUZfoG7EgQJASL05\n"
    "k7GxAjNwIyosBowwvQOEqmFR2RX0lpBLjoUm6EZe2l511jUru1N46brmpoClx2D2\n"
    "jKoDtXWV3B4GUhznkQJBANWq9cHphmuWb9HkCYW1EIGggZ0gGL5lLsRSOThqJWGn\n"
    "Bb4fmaugsvAKAvtm8DuYHvB40ympaLRtCECQCMN5FP0=\n"
    "-----END RSA PRIVATE KEY-----\n";

constexpr std::string_view kEadPrefix = "EAD";
constexpr size_t kEadLineSize = 3 + 256 + 2;  // "EAD", digits, CR LF

// The text without a final EAD line (when it has one).
std::string_view WithoutEadLine(std::string_view text) {
  if (text.size() < kEadLineSize) return text;
  const std::string_view last = text.substr(text.size() - kEadLineSize);
  if (last.substr(0, 3) != kEadPrefix || last.substr(kEadLineSize - 2) != "\r\n") return text;
  const std::string_view before = text.substr(0, text.size() - kEadLineSize);
  if (!before.empty() && before.back() != '\n') return text;
  return before;
}

}  // namespace

std::string EadPublicModulus() { return vendor::RsaModulusOf(kEadPrivateKey); }

std::string WithEadLine(std::string_view text) {
  std::string body(WithoutEadLine(text));
  if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) body += "\r\n";
  std::string signature;
  if (!vendor::SignRsaSha256(kEadPrivateKey, body, signature)) return {};
  return body + std::string(kEadPrefix) + HexText(signature) + "\r\n";
}

bool HasValidEadLine(std::string_view text, const std::string& modulus) {
  const std::string_view body = WithoutEadLine(text);
  if (body.size() == text.size()) return false;
  std::string signature;
  if (!HexToBytes(text.substr(body.size() + 3, 256), signature)) return false;
  return vendor::VerifyBody(body, signature, modulus);
}

bool SignFileWithEad(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  const std::string signedText = WithEadLine(text);
  return !signedText.empty() && SaveFileAtomically(path, signedText, nullptr);
}

}  // namespace tervane
