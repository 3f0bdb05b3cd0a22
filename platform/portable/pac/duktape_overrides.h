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
