/* Our settings for the vendored Duktape, put where its duk_config.h takes local overrides (the
 * build composes that file: see CMakeLists.txt). Included from C++ only: the engine is compiled
 * as C++. */

/* Errors travel as C++ exceptions, so the helpers written in C++ may hold objects with
 * destructors while they throw a script error; a fatal error becomes an exception the engine
 * catches instead of abort(). */
#define DUK_USE_CPP_EXCEPTIONS

/* The executor asks whether the script ran past its deadline every so many instructions. */
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(heap_udata) PacHeapTimedOut(heap_udata)
extern "C++" bool PacHeapTimedOut(void* heap_udata);

/* Deep recursion of the engine's own C code (native calls calling back into script, the
 * compiler on deeply nested source, regular expressions, JSON) stops with a RangeError well
 * within the stack of a pool thread, sanitizers' larger frames included. No proxy script comes
 * near these depths. */
#undef DUK_USE_NATIVE_CALL_RECLIMIT
#define DUK_USE_NATIVE_CALL_RECLIMIT 200
#undef DUK_USE_COMPILER_RECLIMIT
#define DUK_USE_COMPILER_RECLIMIT 500
#undef DUK_USE_REGEXP_COMPILER_RECLIMIT
#define DUK_USE_REGEXP_COMPILER_RECLIMIT 1000
#undef DUK_USE_REGEXP_EXECUTOR_RECLIMIT
#define DUK_USE_REGEXP_EXECUTOR_RECLIMIT 2000
#undef DUK_USE_JSON_DEC_RECLIMIT
#define DUK_USE_JSON_DEC_RECLIMIT 500
#undef DUK_USE_JSON_ENC_RECLIMIT
#define DUK_USE_JSON_ENC_RECLIMIT 500
#undef DUK_USE_CBOR_DEC_RECLIMIT
#define DUK_USE_CBOR_DEC_RECLIMIT 500
#undef DUK_USE_CBOR_ENC_RECLIMIT
#define DUK_USE_CBOR_ENC_RECLIMIT 500
