// The shared judgement of a key file and a signature, piece by piece: the
// PEM text, strict DER, the curve's arithmetic, the key's structure and the
// signature's. Both builds run these and must agree; the whole check, with
// the messages people see, is in approval/HostileKeyTest.cpp.
#include "KeyParts.h"
#include "DerReader.h"
#include "P256.h"
#include "PemParts.h"
#include "SignatureParts.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolvane::platform;

namespace {
// Bytes from hex digits; spaces between them are for the reader.
std::string Hex(const std::string& digits)
{
    std::string bytes;
    std::string pair;
    for (const char c : digits) {
        if (c == ' ')
            continue;
        pair += c;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

// P-256's generator, a point of the curve.
const std::string kGx = Hex("6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
const std::string kGy = Hex("4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
const std::string kPrime = Hex("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
const std::string kOrder = Hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");

const std::uint8_t* U8(const std::string& bytes)
{
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// The algorithm identifiers of a P-256 key and its BIT STRING's head.
const std::string kEcP256 = Hex("30 13 06 07 2A8648CE3D0201 06 08 2A8648CE3D030107");
const std::string kPointHead = Hex("03 42 00");

std::string Spki(const std::string& algorithm, const std::string& bits)
{
    const std::string body = algorithm + bits;
    return Hex("30") + static_cast<char>(body.size()) + body;
}
} // namespace

TEST(KeyParts, AKeyFileHoldsOneBlockAndBlankSpace)
{
    const std::string block = "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----\n";
    const struct {
        const char* name;
        std::string text;
        KeyStatus status;
    } cases[] = {
        {"as openssl writes it", block, KeyStatus::Usable},
        {"CR LF", "-----BEGIN PUBLIC KEY-----\r\nMF\r\nkw\r\n-----END PUBLIC KEY-----\r\n", KeyStatus::Usable},
        {"blank space around", "\n \t\n  -----BEGIN PUBLIC KEY-----\t\n MFkw \n\n-----END PUBLIC KEY-----  \n\n",
         KeyStatus::Usable},
        {"no last line end", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----", KeyStatus::Usable},
        {"a byte-order mark", "\xEF\xBB\xBF" + block, KeyStatus::ByteOrderMark},
        {"no block", "MFkw\n", KeyStatus::NotPem},
        {"a private key", "-----BEGIN PRIVATE KEY-----\nMFkw\n-----END PRIVATE KEY-----\n", KeyStatus::PrivateKey},
        {"a comment before", "release key\n" + block, KeyStatus::TextOutsideBlock},
        {"text on the BEGIN line", "key: -----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----\n" + block,
         KeyStatus::TextOutsideBlock},
        {"a comment after", block + "release key\n", KeyStatus::TextOutsideBlock},
        {"text after END", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----x\n",
         KeyStatus::TextOutsideBlock},
        {"two blocks", block + block, KeyStatus::TwoBlocks},
        {"END of another label", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PRIVATE KEY-----\n",
         KeyStatus::EndMismatch},
        {"no END line", "-----BEGIN PUBLIC KEY-----\nMFkw\n", KeyStatus::NoEndLine},
        {"a BEGIN for END", "-----BEGIN PUBLIC KEY-----\nMFkw\n" + block, KeyStatus::NoEndLine},
        {"CR line ends", "-----BEGIN PUBLIC KEY-----\rMFkw\r-----END PUBLIC KEY-----\r", KeyStatus::BareCarriageReturn},
        {"a CR inside", "-----BEGIN PUBLIC KEY-----\nMF\rkw\n-----END PUBLIC KEY-----\n",
         KeyStatus::BareCarriageReturn},
        {"empty contents", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n", KeyStatus::Undecodable},
        {"not Base64", "-----BEGIN PUBLIC KEY-----\nMF*w\n-----END PUBLIC KEY-----\n", KeyStatus::Undecodable},
        {"a space inside a line", "-----BEGIN PUBLIC KEY-----\nMF kw\n-----END PUBLIC KEY-----\n",
         KeyStatus::Undecodable},
        {"not whole groups", "-----BEGIN PUBLIC KEY-----\nMFk\n-----END PUBLIC KEY-----\n", KeyStatus::Undecodable},
        {"padding inside", "-----BEGIN PUBLIC KEY-----\nMA==MFkw\n-----END PUBLIC KEY-----\n", KeyStatus::Undecodable},
        {"bits left over", "-----BEGIN PUBLIC KEY-----\nMB==\n-----END PUBLIC KEY-----\n", KeyStatus::Undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string der = "unchanged";
        std::string detail;
        ASSERT_EQ(PublicKeyDer(c.text, der, detail), c.status);
        if (c.status == KeyStatus::Usable) {
            EXPECT_EQ(der, Hex("305930"));
        }
    }
    std::string der;
    std::string detail;
    ASSERT_EQ(PublicKeyDer("-----BEGIN PUBLIC KEY-----\nMA==\n-----END PUBLIC KEY-----\n", der, detail),
              KeyStatus::Usable);
    EXPECT_EQ(der, Hex("30"));
}

TEST(KeyParts, DerLengthsAreTheShortestThatSayThem)
{
    const struct {
        const char* name;
        std::string bytes;
        bool read;
        std::size_t size;
    } cases[] = {
        {"short", Hex("04 02 AA BB"), true, 2},
        {"empty", Hex("04 00"), true, 0},
        {"long where due", Hex("04 81 80") + std::string(128, 'x'), true, 128},
        {"two bytes where due", Hex("04 82 0100") + std::string(256, 'x'), true, 256},
        {"long where short does", Hex("04 81 02 AA BB"), false, 0},
        {"two bytes where one does", Hex("04 82 0080") + std::string(128, 'x'), false, 0},
        {"indefinite", Hex("30 80 04 00 00 00"), false, 0},
        {"five length bytes", Hex("04 85 0000000001 AA"), false, 0},
        {"past the end", Hex("04 03 AA BB"), false, 0},
        {"no length", Hex("04"), false, 0},
        {"a high tag number", Hex("1F 01 00"), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DerReader reader(U8(c.bytes), c.bytes.size());
        DerItem item;
        ASSERT_EQ(reader.Next(item), c.read);
        if (c.read) {
            EXPECT_EQ(item.size, c.size);
            EXPECT_TRUE(reader.AtEnd());
        }
    }
}

TEST(KeyParts, ThePointAndTheScalarsAreJudgedByTheCurve)
{
    std::string offY = kGy;
    offY.back() = static_cast<char>(offY.back() ^ 1);
    std::string xPlusP = kPrime; // G's x plus p does not fit; p itself is out of range
    EXPECT_TRUE(p256::OnCurve(U8(kGx), U8(kGy)));
    EXPECT_FALSE(p256::OnCurve(U8(kGx), U8(offY)));
    EXPECT_FALSE(p256::OnCurve(U8(xPlusP), U8(kGy)));
    EXPECT_FALSE(p256::OnCurve(U8(std::string(32, '\0')), U8(std::string(32, '\0'))));

    std::string orderLess1 = kOrder;
    orderLess1.back() = static_cast<char>(orderLess1.back() - 1);
    const struct {
        const char* name;
        std::string value;
        bool inRange;
    } cases[] = {
        {"zero", std::string(32, '\0'), false},       {"one", std::string(31, '\0') + '\x01', true},
        {"the order less one", orderLess1, true},     {"the order", kOrder, false},
        {"all ones", std::string(32, '\xFF'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p256::InScalarRange(U8(c.value)), c.inRange);
    }
}

TEST(KeyParts, AKeyIsNamedP256WithItsWholePoint)
{
    const std::string point = kGx + kGy;
    std::string offCurve = point;
    offCurve.back() = static_cast<char>(offCurve.back() ^ 1);
    const struct {
        const char* name;
        std::string der;
        KeyStatus status;
    } cases[] = {
        {"named P-256", Spki(kEcP256, kPointHead + '\x04' + point), KeyStatus::Usable},
        {"compressed", Spki(kEcP256, Hex("03 22 00 03") + kGx), KeyStatus::CompressedKey},
        {"hybrid", Spki(kEcP256, kPointHead + '\x07' + point), KeyStatus::HybridKey},
        {"off the curve", Spki(kEcP256, kPointHead + '\x04' + offCurve), KeyStatus::OffCurve},
        {"no point", Spki(kEcP256, Hex("03 02 00 00")), KeyStatus::Undecodable},
        {"unused bits", Spki(kEcP256, Hex("03 42 01 04") + point), KeyStatus::Undecodable},
        {"P-384", Spki(Hex("30 10 06 07 2A8648CE3D0201 06 05 2B81040022"), kPointHead + '\x04' + point),
         KeyStatus::OtherCurve},
        {"explicit curve", Spki(Hex("30 0B 06 07 2A8648CE3D0201 30 00"), kPointHead + '\x04' + point),
         KeyStatus::ExplicitCurve},
        {"no curve", Spki(Hex("30 09 06 07 2A8648CE3D0201"), kPointHead + '\x04' + point), KeyStatus::Undecodable},
        {"RSA", Spki(Hex("30 0D 06 09 2A864886F70D010101 05 00"), Hex("03 02 00 00")), KeyStatus::RsaKey},
        {"Ed25519", Spki(Hex("30 05 06 03 2B6570"), Hex("03 02 00 00")), KeyStatus::OtherKey},
        {"a byte after it", Spki(kEcP256, kPointHead + '\x04' + point) + '\0', KeyStatus::Undecodable},
        {"a third element", Spki(kEcP256, kPointHead + '\x04' + point + Hex("05 00")), KeyStatus::Undecodable},
        {"a long length", Hex("30 81 59") + kEcP256 + kPointHead + '\x04' + point, KeyStatus::Undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        P256Point judged;
        ASSERT_EQ(JudgePublicKeyInfo(c.der, judged), c.status);
        if (c.status == KeyStatus::Usable) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(judged.x), 32), kGx);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(judged.y), 32), kGy);
        }
    }
}

TEST(KeyParts, ASignatureIsStrictDer)
{
    const std::string r = Hex("7F") + std::string(31, '\x11');
    const std::string s = Hex("00 80") + std::string(31, '\x22'); // a sign byte that is due
    const auto integer = [](const std::string& value) { return Hex("02") + static_cast<char>(value.size()) + value; };
    const auto sequence = [](const std::string& body) { return Hex("30") + static_cast<char>(body.size()) + body; };
    const std::string good = sequence(integer(r) + integer(s));
    const struct {
        const char* name;
        std::string der;
        bool taken;
    } cases[] = {
        {"strict", good, true},
        {"short r", sequence(integer(Hex("01")) + integer(s)), true},
        {"a needless zero", sequence(integer(Hex("00") + r) + integer(s)), false},
        {"negative", sequence(integer(Hex("80") + r.substr(1)) + integer(s)), false},
        {"zero", sequence(integer(Hex("00")) + integer(s)), false},
        {"the order", sequence(integer(Hex("00") + kOrder) + integer(s)), false},
        {"33 bytes", sequence(integer(Hex("01") + r) + integer(s)), false},
        {"an empty integer", sequence(integer("") + integer(s)), false},
        {"a long sequence length", Hex("30 81") + good.substr(1), false},
        {"a byte after it", good + '\0', false},
        {"one integer", sequence(integer(r)), false},
        {"three integers", sequence(integer(r) + integer(s) + integer(s)), false},
        {"a set", Hex("31") + good.substr(1), false},
        {"an octet string for s", sequence(integer(r) + Hex("04") + integer(s).substr(1)), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawSignature raw;
        ASSERT_EQ(JudgeSignature(c.der, raw), c.taken);
        if (c.taken && std::string(c.name) == "strict") {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.rs), 64), r + s.substr(1));
        }
    }
}
