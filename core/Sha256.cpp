// SHA-256 as FIPS 180-4 defines it: the portable compression, the one through
// the x86 SHA instructions, and the buffering that lets either take whole
// blocks straight from the caller's bytes.
#include "core/Sha256.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define CORE_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define CORE_SHA256_X86 0
#endif

namespace core {

namespace {

// Both engines start from these words and read them in the order a to h, so the order matters as
// much as the values.
constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline std::uint32_t Rotr(std::uint32_t x, int n)
{
    // n must stay between 1 and 31: at 0 the second shift would be by 32, which is undefined for a
    // 32-bit value.
    return (x >> n) | (x << (32 - n));
}

inline std::uint32_t LoadBigEndian(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 as an int would reach the sign bit. Bytes 61 62 63 80 (hex) give 0x61626380.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Updates state in place over count blocks of 64 bytes, which need no alignment; a count of 0
// leaves state as it was.
void CompressPortable(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        // The schedule kept as a ring of the last 16 words.
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBigEndian(blocks + 4 * i);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            if (t >= 16) {
                const std::uint32_t w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
                const std::uint32_t s0 = Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3);
                const std::uint32_t s1 = Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10);
                // The slot still holds the word from 16 rounds back, so += supplies that term of
                // the sum. At t = 16, slot 0 holds word 0 and gains words 1, 9 and 14, the first
                // and last of them mixed.
                w[t & 15] += s0 + w[(t - 7) & 15] + s1;
            }
            const std::uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t & 15];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The shift runs from h upwards so that each value is copied before it is overwritten;
            // t1 and t2 were taken from the old values.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if CORE_SHA256_X86
// The SHA instructions keep the state as two vectors, ABEF and CDGH, and take
// four message words at a time, the schedule's next four made from the last
// sixteen by sha256msg1/sha256msg2. force_align_arg_pointer: a 32-bit Windows
// thread's stack is only 4-byte aligned, and the vectors spilled here need 16.
__attribute__((target("sha,sse4.1"), force_align_arg_pointer)) void
CompressShaInstructions(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    // Reverses the bytes inside each 32-bit lane, because the message words are big-endian and the
    // lanes little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // Vector names list the lanes from the highest down. The load puts a in the lowest lane, so
    // these shuffles give CDAB and EFGH, which the next two steps recombine into ABEF and CDGH.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // m0..m3: the last sixteen schedule words, oldest first.
        __m128i m0 = _mm_setzero_si128(), m1 = m0, m2 = m0, m3 = m0;
        // Sixteen groups of four rounds. The first four groups load the block itself, so the zeros
        // in m0..m3 have been shifted out before group 4 first reads them.
        for (int group = 0; group < 16; ++group) {
            __m128i next;
            if (group < 4)
                next =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
            else
                next =
                    _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3);
            m0 = m1;
            m1 = m2;
            m2 = m3;
            m3 = next;
            __m128i words = _mm_add_epi32(next, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
            // Two rounds use the low two lanes of words and return the new ABEF, while the old
            // ABEF serves as the new CDGH. The variables therefore swap roles here, and the second
            // call swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the lane order from the start, so that state is again a to h in memory, as the
    // portable code and Final() expect.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

} // namespace

bool ShaInstructionsPresent()
{
#if CORE_SHA256_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // SSSE3 is asked for as well, since the byte shuffle and the alignr steps belong to it.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSE4_1) || !(ecx & bit_SSSE3))
        return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & (1u << 29)) != 0; // SHA
#else
    return false;
#endif
}

Sha256::Sha256() : Sha256(Sha256Engine::kShaInstructions) {}

// Starting from the portable code means m_compress is valid whichever way the check goes.
Sha256::Sha256(Sha256Engine engine) : m_compress(CompressPortable)
{
#if CORE_SHA256_X86
    if (engine == Sha256Engine::kShaInstructions && ShaInstructionsPresent())
        m_compress = CompressShaInstructions;
#else
    (void)engine;
#endif
    Reset();
}

Sha256Engine Sha256::Engine() const
{
    // Tells the engine in use, which after a fallback differs from the one asked for.
    return m_compress == CompressPortable ? Sha256Engine::kPortable : Sha256Engine::kShaInstructions;
}

void Sha256::Reset()
{
    std::memcpy(m_state, kInitial, sizeof m_state);
    m_length = 0;
    m_used = 0;
}

// Between calls m_used stays below 64. With 30 bytes held, feeding 100 uses 34 to fill the block,
// compresses 64 of the other 66 straight from the caller's memory and keeps 2.
void Sha256::Update(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_length += length;
    if (m_used > 0) {
        const std::size_t take = length < 64 - m_used ? length : 64 - m_used;
        std::memcpy(m_block + m_used, bytes, take);
        m_used += take;
        bytes += take;
        length -= take;
        if (m_used < 64)
            return;
        m_compress(m_state, m_block, 1);
        m_used = 0;
    }
    if (length >= 64) {
        m_compress(m_state, bytes, length / 64);
        bytes += length / 64 * 64;
        length %= 64;
    }
    if (length > 0) {
        std::memcpy(m_block, bytes, length);
        m_used = length;
    }
}

Sha256Digest Sha256::Final()
{
    // Taken before the padding, which is written directly into m_block and so never counts towards
    // the length.
    const std::uint64_t bits = m_length * 8;
    m_block[m_used++] = 0x80;
    // The last 8 bytes of the final block hold the bit length. A tail of 55 bytes plus the 0x80
    // makes 56 and fits; a tail of 56 makes 57 and needs one more block.
    if (m_used > 56) {
        std::memset(m_block + m_used, 0, 64 - m_used);
        m_compress(m_state, m_block, 1);
        m_used = 0;
    }
    std::memset(m_block + m_used, 0, 56 - m_used);
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    m_compress(m_state, m_block, 1);

    Sha256Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(m_state[i] >> (24 - 8 * j));
    Reset();
    return digest;
}

Sha256Digest Sha256Of(const void* data, std::size_t length)
{
    Sha256 hash;
    hash.Update(data, length);
    return hash.Final();
}

std::string Sha256Hex(const Sha256Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * kSha256Size, '0');
    for (std::size_t i = 0; i < kSha256Size; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

// Exactly 64 characters are read, with no terminator needed. On a bad character digest may already
// be partly overwritten, so its contents count only when this returns true.
bool ParseSha256Hex(const char* text, std::size_t length, Sha256Digest& digest)
{
    if (length != 2 * kSha256Size)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return false;
        // The even digit assigns the whole byte, clearing what digest held before, and the odd one
        // fills the low half: "a5" gives 0xa0, then 0xa5.
        if (i % 2 == 0)
            digest[i / 2] = static_cast<unsigned char>(value << 4);
        else
            digest[i / 2] |= static_cast<unsigned char>(value);
    }
    return true;
}

} // namespace core
