#pragma once
// RSA-2048 / SHA-1 (PKCS#1 v1.5) signatures of management-processor images and of the boot code
// of chips that check it. The public keys are build settings; a run may replace them.
#include <cstddef>
#include <cstdint>

constexpr unsigned kSignatureBytes = 256;

// The PEM text of the two public keys ("" when none is configured: every check fails).
const char* MgmtPublicKey();
const char* BootCodePublicKey();
// Replaces a key for the rest of the process (nullptr restores the build's value).
void SetMgmtPublicKey(const char* pem);
void SetBootCodePublicKey(const char* pem);

// SHA-1 of the bytes into 20 bytes; 0, or 1 when the digest cannot be made.
int sha_get_image_digest(const unsigned char* data, unsigned length, unsigned char digest[20]);
// True when `signature` (256 bytes) signs `data` under the PEM public key.
bool VerifyRsaSha1(const char* pem, const unsigned char* data, size_t length, const unsigned char* signature);
// The boot-code form: the signature lies 260 bytes before the end (a CRC word follows it).
// 0 when it verifies, 1 otherwise; with no buffer the image is read from the file.
int check_rsa_signature(const char* path, const unsigned char* buffer, unsigned size);
