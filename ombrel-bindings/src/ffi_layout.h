/* Offsets and sizes of the host records as the C compiler lays them out (ffi_layout.c). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ffi_c_field {
  const char* record;
  const char* field;
  size_t offset;
  size_t size;
};

struct ffi_c_record {
  const char* record;
  size_t size;
  size_t align;
};

extern const struct ffi_c_field ffi_c_fields[];
extern const size_t ffi_c_field_count;
extern const struct ffi_c_record ffi_c_records[];
extern const size_t ffi_c_record_count;

/* Fill records through the C declarations, for the C++ side to read back. */
void ffi_c_fill_tf_tensor(void* tensor);    /* dims must point at 2 values */
void ffi_c_fill_torch_tensor(void* tensor); /* dims must point at 2 values */
void ffi_c_fill_prof_region(void* region);
unsigned long long ffi_c_session_sum(const void* session);

#ifdef __cplusplus
}
#endif
