/* Types and attributes shared by the corpus sources. */
#ifndef CORPUS_H
#define CORPUS_H

typedef unsigned char u8;
typedef signed char i8;
typedef unsigned short u16;
typedef short i16;
typedef unsigned int u32;
typedef int i32;
typedef unsigned long long u64;
typedef long long i64;
typedef unsigned long size_t;

/* Keeps a helper a function of its own, so that its callers call it. */
#define NOINLINE __attribute__((noinline))

/* Lets a function use the optional square-root instructions. The corpus
   is not compiled with -mpowerpc-gpopt as a whole, because gcc then also
   converts between integers and floating point with fcfid and fctid, which
   the 32-bit processors that qemu-ppc offers do not have. */
#define GPOPT __attribute__((target("powerpc-gpopt")))

void *memcpy(void *to, const void *from, size_t n);
void *memmove(void *to, const void *from, size_t n);
void *memset(void *to, int value, size_t n);
int memcmp(const void *a, const void *b, size_t n);

#endif
