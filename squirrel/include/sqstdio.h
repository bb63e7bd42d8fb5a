/* The io library: the `stream`/`file` classes, file loading and the thin
   SQFILE layer over C stdio. */
#ifndef _SQSTDIO_H_
#define _SQSTDIO_H_

#include "squirrel.h"

#define SQSTD_STREAM_TYPE_TAG 0x80000000

#ifdef __cplusplus

/* Everything a script stream (file, blob) must be able to do. */
struct SQStream {
    /* Virtual so that deleting a stream through an SQStream pointer also runs the concrete
       stream's destructor. */
    virtual ~SQStream() {}
    /* Every member after the destructor is pure virtual, so each concrete stream must define all
       eight operations before it can be instantiated. */
    virtual SQInteger Read(void *buffer, SQInteger size) = 0;
    virtual SQInteger Write(void *buffer, SQInteger size) = 0;
    virtual SQInteger Flush() = 0;
    virtual SQInteger Tell() = 0;
    virtual SQInteger Len() = 0;
    virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;
    virtual bool IsValid() = 0;
    virtual bool EOS() = 0;
};

extern "C" {
#endif

/* Seek origins for this library's own API, defined here rather than taken from the C stdio SEEK_*
   macros. */
#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

/* An opaque handle: no layout is exposed, so callers work with it only through the sqstd_f*
   functions declared below. */
typedef void *SQFILE;

/* When compiled as C++ these declarations sit inside the extern "C" block, so they keep C linkage
   and link with C callers. */
SQUIRREL_API SQFILE sqstd_fopen(const SQChar *, const SQChar *);
SQUIRREL_API SQInteger sqstd_fread(SQUserPointer, SQInteger, SQInteger, SQFILE);
SQUIRREL_API SQInteger sqstd_fwrite(const SQUserPointer, SQInteger, SQInteger, SQFILE);
SQUIRREL_API SQInteger sqstd_fseek(SQFILE, SQInteger, SQInteger);
SQUIRREL_API SQInteger sqstd_ftell(SQFILE);
SQUIRREL_API SQInteger sqstd_fflush(SQFILE);
SQUIRREL_API SQInteger sqstd_fclose(SQFILE);
SQUIRREL_API SQInteger sqstd_feof(SQFILE);

SQUIRREL_API SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
SQUIRREL_API SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file);

/* compiler helpers */
SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);
SQUIRREL_API SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror);
SQUIRREL_API SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename);

SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*_SQSTDIO_H_*/
