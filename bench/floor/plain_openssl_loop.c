/* The reference SystemRootCA on Linux is measured against: the same work with no abstraction,
 * built only for benchmarks. */
#include "plain_openssl_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
  X509** certificates;
  unsigned char** ders;
  size_t* der_lengths;
  size_t count, capacity;
  size_t* slots; /* open addressing over the DER bytes: index + 1, 0 when free */
  size_t slot_count;
} Collection;

static uint64_t HashBytes(const unsigned char* bytes, size_t length) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

/* The slot of these DER bytes: the one holding them, or the free one where they would go. */
static size_t* FindSlot(Collection* c, const unsigned char* der, size_t length) {
  size_t at = (size_t)HashBytes(der, length) & (c->slot_count - 1);
  for (;; at = (at + 1) & (c->slot_count - 1)) {
    const size_t held = c->slots[at];
    if (held == 0 ||
        (c->der_lengths[held - 1] == length && memcmp(c->ders[held - 1], der, length) == 0)) {
      return &c->slots[at];
    }
  }
}

static int Grow(Collection* c) {
  const size_t capacity = c->capacity ? c->capacity * 2 : 256;
  X509** certificates = realloc(c->certificates, capacity * sizeof *certificates);
  if (!certificates) return 0;
  c->certificates = certificates;
  unsigned char** ders = realloc(c->ders, capacity * sizeof *ders);
  if (!ders) return 0;
  c->ders = ders;
  size_t* lengths = realloc(c->der_lengths, capacity * sizeof *lengths);
  if (!lengths) return 0;
  c->der_lengths = lengths;
  c->capacity = capacity;
  /* The table stays at most half full. */
  free(c->slots);
  c->slot_count = capacity * 2;
  c->slots = calloc(c->slot_count, sizeof *c->slots);
  if (!c->slots) return 0;
  for (size_t i = 0; i < c->count; ++i) *FindSlot(c, c->ders[i], c->der_lengths[i]) = i + 1;
  return 1;
}

static void Add(Collection* c, const char* label, const unsigned char* data, long length) {
  const int trusted = strcmp(label, PEM_STRING_X509_TRUSTED) == 0;
  if (!trusted && strcmp(label, PEM_STRING_X509) != 0 && strcmp(label, PEM_STRING_X509_OLD) != 0) {
    return;
  }
  if (c->count == c->capacity && !Grow(c)) return;
  if (!trusted && *FindSlot(c, data, (size_t)length) != 0) return;
  const unsigned char* cursor = data;
  X509* certificate =
      trusted ? d2i_X509_AUX(NULL, &cursor, length) : d2i_X509(NULL, &cursor, length);
  if (!certificate) return;
  unsigned char* der = NULL;
  int der_length = 0;
  if (trusted) {
    der_length = i2d_X509(certificate, &der);
  } else {
    der = malloc((size_t)length);
    if (der) memcpy(der, data, (size_t)length);
    der_length = (int)length;
  }
  size_t* slot = der && der_length > 0 ? FindSlot(c, der, (size_t)der_length) : NULL;
  if (!slot || *slot != 0) {
    X509_free(certificate);
    if (trusted)
      OPENSSL_free(der);
    else
      free(der);
    return;
  }
  if (trusted) { /* keep every DER in malloc'd storage */
    unsigned char* copy = malloc((size_t)der_length);
    if (copy) memcpy(copy, der, (size_t)der_length);
    OPENSSL_free(der);
    der = copy;
    if (!der) {
      X509_free(certificate);
      return;
    }
  }
  c->certificates[c->count] = certificate;
  c->ders[c->count] = der;
  c->der_lengths[c->count] = (size_t)der_length;
  *slot = ++c->count;
}

static void ReadPemFile(Collection* c, const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return;
  }
  BIO* bio = BIO_push(BIO_new(BIO_f_buffer()), BIO_new_fd(fd, BIO_CLOSE));
  char *name = NULL, *header = NULL;
  unsigned char* data = NULL;
  long length = 0;
  while (PEM_read_bio(bio, &name, &header, &data, &length) == 1) {
    Add(c, name, data, length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  BIO_free_all(bio);
  ERR_clear_error();
}

static int IsSubjectHashName(const char* name) {
  const size_t length = strlen(name);
  if (length < 10 || name[8] != '.') return 0;
  for (size_t i = 0; i < 8; ++i) {
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return 0;
  }
  for (size_t i = 9; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
  }
  return 1;
}

static int ComparePaths(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static void ReadDirectory(Collection* c, const char* directory) {
  DIR* dir = opendir(directory);
  if (!dir) return;
  char** paths = NULL;
  size_t count = 0, capacity = 0;
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (!IsSubjectHashName(entry->d_name)) continue;
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 512;
      char** grown = realloc(paths, capacity * sizeof *paths);
      if (!grown) break;
      paths = grown;
    }
    const size_t size = strlen(directory) + strlen(entry->d_name) + 2;
    if ((paths[count] = malloc(size)) == NULL) break;
    snprintf(paths[count++], size, "%s/%s", directory, entry->d_name);
  }
  closedir(dir);
  qsort(paths, count, sizeof *paths, ComparePaths);
  for (size_t i = 0; i < count; ++i) {
    ReadPemFile(c, paths[i]);
    free(paths[i]);
  }
  free(paths);
}

/* PEM with CRLF line ends, 64 Base64 characters a line. */
static size_t EncodePem(const unsigned char* der, size_t length, char* out) {
  static const char begin[] = "-----BEGIN CERTIFICATE-----\r\n";
  static const char end[] = "-----END CERTIFICATE-----\r\n";
  char* at = out;
  memcpy(at, begin, sizeof begin - 1);
  at += sizeof begin - 1;
  for (size_t done = 0; done < length; done += 48) {
    const size_t chunk = length - done < 48 ? length - done : 48;
    at += EVP_EncodeBlock((unsigned char*)at, der + done, (int)chunk);
    *at++ = '\r';
    *at++ = '\n';
  }
  memcpy(at, end, sizeof end - 1);
  at += sizeof end - 1;
  return (size_t)(at - out);
}

int PlainOpenSslLoop(PemSink sink, void* context) {
  Collection c = {0};
  const char* file = getenv(X509_get_default_cert_file_env());
  ReadPemFile(&c, file ? file : X509_get_default_cert_file());
  const char* list = getenv(X509_get_default_cert_dir_env());
  char* directories = strdup(list ? list : X509_get_default_cert_dir());
  for (char *save = NULL, *dir = directories ? strtok_r(directories, ":", &save) : NULL; dir;
       dir = strtok_r(NULL, ":", &save)) {
    ReadDirectory(&c, dir);
  }
  free(directories);

  int accepted = -1;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* verify = X509_STORE_CTX_new();
  char* pem = NULL;
  if (store && verify && X509_STORE_set_flags(store, X509_V_FLAG_CHECK_SS_SIGNATURE) == 1) {
    for (size_t i = 0; i < c.count; ++i) X509_STORE_add_cert(store, c.certificates[i]);
    ERR_clear_error();
    accepted = 0;
    for (size_t i = 0; i < c.count; ++i) {
      if (X509_STORE_CTX_init(verify, store, c.certificates[i], NULL) == 1 &&
          X509_verify_cert(verify) == 1) {
        char* grown = realloc(pem, c.der_lengths[i] * 2 + 128);
        if (!grown) break;
        pem = grown;
        sink(context, pem, EncodePem(c.ders[i], c.der_lengths[i], pem));
        ++accepted;
      }
      X509_STORE_CTX_cleanup(verify);
      ERR_clear_error();
    }
  }
  free(pem);
  X509_STORE_CTX_free(verify);
  X509_STORE_free(store);
  for (size_t i = 0; i < c.count; ++i) {
    X509_free(c.certificates[i]);
    free(c.ders[i]);
  }
  free(c.certificates);
  free(c.ders);
  free(c.der_lengths);
  free(c.slots);
  return accepted;
}
