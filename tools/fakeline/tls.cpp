// The TLS side's identity, made on every start: a certificate kept for years
// in the tree would expire one day and fail the suite for no change of ours.
#include "detail.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace fakeline::detail {

namespace {

// Reads the oldest entry in OpenSSL's error queue, so it has to run straight after the failing
// call. It returns false so that callers can write `return fail(...)`.
bool fail(const char* what)
{
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    std::fprintf(stderr, "fakeline: %s: %s\n", what, reason);
    return false;
}

// The certificate is given as both issuer and subject. The "hash" value is worked out from the
// subject's public key, so this must run after X509_set_pubkey. X509_add_ext stores a copy, which
// is why ext still frees its own object.
bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value),
                                                                        X509_EXTENSION_free);
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

} // namespace

TlsIdentity::~TlsIdentity()
{
    // Both calls accept null. make() stores straight into the members, so whatever it had created
    // before a failure is released here.
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Works in a fixed order: key, certificate fields, extensions, signature, file. Just the
// certificate goes to pemPath; the private key stays in memory.
bool TlsIdentity::make(const std::string& pemPath)
{
    // P-256: as trusted as RSA 2048 and made in a millisecond rather than a second.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> keyCtx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr),
                                                                       EVP_PKEY_CTX_free);
    if (!keyCtx || EVP_PKEY_keygen_init(keyCtx.get()) != 1 ||
        EVP_PKEY_CTX_set_ec_paramgen_curve_nid(keyCtx.get(), NID_X9_62_prime256v1) != 1 ||
        EVP_PKEY_keygen(keyCtx.get(), &key) != 1)
        return fail("no se pudo crear la clave");

    cert = X509_new();
    if (!cert)
        return fail("no se pudo crear el certificado");
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // BN_bin2bn reads the bytes big-endian, so serial[0] carries the top bit: 0xF3 becomes 0x73
    // and the number stays below 2^127.
    serial[0] &= 0x7f; // a positive serial
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    X509_NAME* name = X509_get_subject_name(cert);
    // Version 2 is how X.509 encodes v3, which extensions require. Validity starts an hour in the
    // past, so a slightly slow clock still accepts it, and ends five days ahead. name points into
    // the certificate, so adding entries edits the subject in place.
    if (X509_set_version(cert, 2) != 1 || !number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert), 5L * 24 * 3600) ||
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("fakeline (desarrollo)"), -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(cert, name) != 1 || X509_set_pubkey(cert, key) != 1)
        return fail("no se pudo rellenar el certificado");
    // Clients match the address against the alternative names only; the
    // certificate is its own issuer, so it is a CA to whoever trusts it.
    if (!addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !addExtension(cert, NID_ext_key_usage, "serverAuth") || !addExtension(cert, NID_subject_key_identifier, "hash"))
        return fail("no se pudieron añadir las extensiones");
    // The signature covers all that was set above, so later changes would invalidate it. X509_sign
    // returns the signature's length, hence the test against zero.
    if (X509_sign(cert, key, EVP_sha256()) <= 0)
        return fail("no se pudo firmar el certificado");

    std::FILE* out = std::fopen(pemPath.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "fakeline: no se pudo escribir %s\n", pemPath.c_str());
        return false;
    }
    // The result is kept so that fclose runs even after a failed write. fclose can fail too, when
    // it flushes the last buffered bytes to a full disk.
    const bool written = PEM_write_X509(out, cert) == 1;
    return std::fclose(out) == 0 && written ? true : fail("no se pudo escribir el certificado");
}

// Turns each byte into two lower-case digits, high half first: 0xAF gives "af". A SHA-256 digest
// has 32 bytes, so the text has 64 characters.
std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace fakeline::detail
