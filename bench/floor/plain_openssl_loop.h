#ifndef PLAIN_OPENSSL_LOOP_H
#define PLAIN_OPENSSL_LOOP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each accepted certificate's PEM text; the text lives only during the call. */
typedef void (*PemSink)(void* context, const char* pem, size_t length);

/* The trust store walk written the plain way: reads OpenSSL's default bundle and every
 * subject-hash file of its directories, drops repeated certificates by their DER bytes before
 * decoding, verifies each against the store with self-signatures checked, and PEM-encodes the
 * accepted ones. Returns how many were accepted, or -1 when the store could not be made. */
int PlainOpenSslLoop(PemSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
