/*
 * Checks RSA signatures over SHA-1 digests with OpenSSL, under PEM public keys held in two
 * process-wide strings. For boot code, the image comes from the caller's buffer or from a file;
 * its trailing signature is split off and both parts go to VerifyRsaSha1 with the current
 * boot-code key. The setters change those same strings, so a replacement key has to be set before
 * the check it should affect. The plain digest helper uses no key.
 */
#include "provider/firmware/kv1/images/Signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "SignatureKeys.h"

using namespace kv1;


namespace {

// Filled from the build's key on the first call; the returned reference lets the setter replace
// the text in place.
std::string& MgmtKey() {
    static std::string key = kBuildMgmtPublicKey;
    return key;
}
std::string& BootKey() {
    static std::string key = kBuildBootCodePublicKey;
    return key;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

constexpr unsigned kMaxSignedFile = 0x8000;
constexpr unsigned kTrailer = kSignatureBytes + 4;  // signature and CRC word

}  // namespace

// The pointer belongs to the stored string, so it is good only until the key is next set.
const char* MgmtPublicKey() { return MgmtKey().c_str(); }
const char* BootCodePublicKey() { return BootKey().c_str(); }
void SetMgmtPublicKey(const char* pem) { MgmtKey() = pem ? pem : kBuildMgmtPublicKey; }
void SetBootCodePublicKey(const char* pem) { BootKey() = pem ? pem : kBuildBootCodePublicKey; }

int sha_get_image_digest(const unsigned char* data, unsigned length, unsigned char digest[20]) {
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned n = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) {
        Dbg("SHA1_Init failed\n");
        return 1;
    }
    if (EVP_DigestUpdate(ctx.get(), data, length) != 1) {
        Dbg("SHA1_Update failed\n");
        return 1;
    }
    if (EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1 || n != 20) {
        Dbg("SHA1_Final failed\n");
        return 1;
    }
    return 0;
}

bool VerifyRsaSha1(const char* pem, const unsigned char* data, size_t length, const unsigned char* signature) {
    if (!pem || !*pem) {
        Dbg("OpenSSL PEM_read_bio_PUBKEY failure\n");
        return false;
    }
    // Length -1 makes OpenSSL measure the text itself, so pem must end in a NUL; the BIO reads it
    // in place, so it must also outlive the BIO.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem, -1));
    if (!bio) {
        Dbg("OpenSSL BIO_new_mem_buf failure\n");
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        Dbg("OpenSSL PEM_read_bio_PUBKEY failure\n");
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // The signature length is fixed at 256 bytes, so a key with another modulus size fails here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), signature, kSignatureBytes, data, length) != 1) {
        Dbg("OpenSSL RSA_verify failure\n");
        return false;
    }
    return true;
}

int check_rsa_signature(const char* path, const unsigned char* buffer, unsigned size) {
    std::vector<unsigned char> file;
    if (!buffer) {
        StdoutPrint("RSA verifying....");
        FILE* f = OpenRegularFile(path);
        if (!f) {
            Dbg("RSA-SHA1: Failed to open file\n");
            return 1;
        }
        // One byte above the limit: a read returning 32769 bytes shows that the file is too long.
        file.resize(kMaxSignedFile + 1);
        const size_t n = std::fread(file.data(), 1, file.size(), f);
        std::fclose(f);
        if (n > kMaxSignedFile) return 1;
        file.resize(n);
        buffer = file.data();
        size = static_cast<unsigned>(n);
    }
    if (size == 0) {
        Dbg("RSA-SHA1: the image len is zero\n");
        return 1;
    }
    bool ok = false;
    // With size 4096 the signed data is the first 3836 bytes, the signature starts at 3836 and the
    // CRC word at 4092. A shorter image than the 260-byte trailer is reported as a failed
    // verification.
    if (size >= kTrailer) {
        Dbg("RSA_SH1: image len = 0x%x; crc=0x%x; sig1=0x%x;\n", size, Le32(buffer + size - 4),
            Le32(buffer + size - kTrailer));
        ok = VerifyRsaSha1(BootCodePublicKey(), buffer, size - kTrailer, buffer + size - kTrailer);
    }
    StdoutPrint(ok ? "RSA Signature verified." : "RSA verification failed");
    return ok ? 0 : 1;
}
