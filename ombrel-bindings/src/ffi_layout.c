/* The host records declared again in plain C, so that a C compiler states where every field
 * lives. ffi_test.cc compares these numbers with the C++ declarations in ombrel/ffi.h. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ffi_layout.h"

/* Builds two constant tables from C declarations of the host records: one row per field with its
   offset and size, one row per record with its size and alignment. The FIELD and RECORD macros
   derive the numbers from the structs, so the compiler supplies them and none is typed by hand.
   The functions at the end write or read a record through the same declarations, which lets a C++
   caller check values as well as positions. A change to a struct has to be repeated in its rows
   here and in the C++ tables that the test compares with them. */
struct list_entry {
  struct list_entry* next;
  struct list_entry* prev;
};

/* Declared before the callbacks that take it: a struct first named inside a parameter list would
   be a separate type, local to that prototype. */
struct ombrel_session;

struct ombrel_plugin_info {
  const char* name;
  const char* version;
  int32_t (*init)(void);
  int32_t (*fini)(void);
  /* With 8-byte pointers this byte sits at offset 32; three bytes of padding follow, so type_
     starts at 36 and sess_init at 40. */
  bool is_virtio;
  uint32_t type_;
  int32_t (*sess_init)(struct ombrel_session*, uint32_t);
  int32_t (*sess_update)(struct ombrel_session*, uint32_t);
  int32_t (*sess_free)(struct ombrel_session*);
  int32_t (*sess_register)(uint32_t, int64_t);
  int32_t (*sess_unregister)(uint32_t, int64_t);
  int32_t (*resource_new)(uint32_t, void*, int64_t*);
  int32_t (*resource_destroy)(int64_t);
};

struct ombrel_plugin {
  void* dl_handle;
  /* Both list links are embedded by value, not pointed to. With 8-byte pointers entry takes
     offsets 8 to 23, ops 24 to 39, and info starts at 40. */
  struct list_entry entry;
  struct list_entry ops;
  struct ombrel_plugin_info* info;
};

struct ombrel_op {
  uint8_t type_;
  void* func;
  struct ombrel_plugin* owner;
  struct list_entry plugin_entry;
  struct list_entry func_entry;
};

/* Stays incomplete, since a pointer to it is enough to lay out ombrel_session. */
struct session_resources;

/* Each 32-bit field stands before a pointer. With 8-byte pointers the offsets are 0, 8, 16 and 24,
   with four bytes of padding after session_id and after hint, 32 bytes in all. */
struct ombrel_session {
  uint32_t session_id;
  struct session_resources* resources;
  uint32_t hint;
  void* priv_;
};

struct ombrel_arg {
  uint32_t argtype;
  uint32_t size;
  void* buf;
};

struct ombrel_arg_list {
  uint32_t size;
  struct ombrel_arg* list;
  int32_t curr_idx;
  int32_t* idcs_allocated_space;
};

struct ombrel_prof_sample {
  uint64_t start;
  uint64_t time;
};

struct ombrel_prof_region {
  char* name;
  bool name_owned;
  size_t nr_entries;
  struct ombrel_prof_sample* samples;
  size_t size;
};

struct ombrel_tf_tensor {
  void* data;
  size_t size;
  bool owned;
  int32_t nr_dims;
  /* Elements are 64 bits wide here but 32 in the TFLite and Torch records. The tables cannot show
     that difference, as the pointers themselves have one size; the fill functions write elements
     to cover it. */
  int64_t* dims;
  uint32_t data_type;
};

struct ombrel_tflite_tensor {
  void* data;
  size_t size;
  bool owned;
  int32_t nr_dims;
  int32_t* dims;
  uint32_t data_type;
};

struct ombrel_torch_tensor {
  void* data;
  size_t size;
  /* A plain byte, not bool as in the other two tensor records, so it can hold values other than 0
     and 1. */
  uint8_t owned;
  int32_t nr_dims;
  int32_t* dims;
  uint32_t data_type;
};

struct ombrel_tf_node {
  char* name;
  int32_t id;
};

struct ombrel_tf_buffer {
  void* data;
  size_t size;
};

struct ombrel_torch_buffer {
  uint8_t* data;
  size_t size;
};

struct ombrel_tf_status {
  uint8_t error_code;
  const char* message;
};

/* Embedded by value in the three model and object records below, so a change of its size moves
   every field after it there. With 8-byte pointers it takes 32 bytes: in ombrel_tf_saved_model,
   model starts at 16, checkpoint at 48 and var_index at 80. */
struct ombrel_file {
  char* path;
  bool path_owned;
  uint8_t* data;
  size_t size;
};

struct ombrel_resource;

struct ombrel_shared_object {
  struct ombrel_resource* resource;
  struct ombrel_file file;
  void* plugin_data;
};

struct ombrel_single_model {
  struct ombrel_resource* resource;
  char* path;
  char* filename;
  struct ombrel_file file;
  void* plugin_data;
};

struct ombrel_tf_saved_model {
  struct ombrel_resource* resource;
  char* path;
  struct ombrel_file model;
  struct ombrel_file checkpoint;
  struct ombrel_file var_index;
  void* priv_;
};

/* The operand of sizeof is not evaluated, so the null pointer is never followed. With 8-byte
   pointers FIELD(ombrel_session, hint) gives "ombrel_session", "hint", 16, 4. */
#define FIELD(record, field) \
  { #record, #field, offsetof(struct record, field), sizeof(((struct record*)0)->field) }

/* The test finds rows by their two names, so their order is free, but a new field needs a row both
   here and in kCxxFields. */
const struct ffi_c_field ffi_c_fields[] = {
    FIELD(list_entry, next),
    FIELD(list_entry, prev),
    FIELD(ombrel_plugin_info, name),
    FIELD(ombrel_plugin_info, version),
    FIELD(ombrel_plugin_info, init),
    FIELD(ombrel_plugin_info, fini),
    FIELD(ombrel_plugin_info, is_virtio),
    FIELD(ombrel_plugin_info, type_),
    FIELD(ombrel_plugin_info, sess_init),
    FIELD(ombrel_plugin_info, sess_update),
    FIELD(ombrel_plugin_info, sess_free),
    FIELD(ombrel_plugin_info, sess_register),
    FIELD(ombrel_plugin_info, sess_unregister),
    FIELD(ombrel_plugin_info, resource_new),
    FIELD(ombrel_plugin_info, resource_destroy),
    FIELD(ombrel_plugin, dl_handle),
    FIELD(ombrel_plugin, entry),
    FIELD(ombrel_plugin, ops),
    FIELD(ombrel_plugin, info),
    FIELD(ombrel_op, type_),
    FIELD(ombrel_op, func),
    FIELD(ombrel_op, owner),
    FIELD(ombrel_op, plugin_entry),
    FIELD(ombrel_op, func_entry),
    FIELD(ombrel_session, session_id),
    FIELD(ombrel_session, resources),
    FIELD(ombrel_session, hint),
    FIELD(ombrel_session, priv_),
    FIELD(ombrel_arg, argtype),
    FIELD(ombrel_arg, size),
    FIELD(ombrel_arg, buf),
    FIELD(ombrel_arg_list, size),
    FIELD(ombrel_arg_list, list),
    FIELD(ombrel_arg_list, curr_idx),
    FIELD(ombrel_arg_list, idcs_allocated_space),
    FIELD(ombrel_prof_sample, start),
    FIELD(ombrel_prof_sample, time),
    FIELD(ombrel_prof_region, name),
    FIELD(ombrel_prof_region, name_owned),
    FIELD(ombrel_prof_region, nr_entries),
    FIELD(ombrel_prof_region, samples),
    FIELD(ombrel_prof_region, size),
    FIELD(ombrel_tf_tensor, data),
    FIELD(ombrel_tf_tensor, size),
    FIELD(ombrel_tf_tensor, owned),
    FIELD(ombrel_tf_tensor, nr_dims),
    FIELD(ombrel_tf_tensor, dims),
    FIELD(ombrel_tf_tensor, data_type),
    FIELD(ombrel_tflite_tensor, data),
    FIELD(ombrel_tflite_tensor, size),
    FIELD(ombrel_tflite_tensor, owned),
    FIELD(ombrel_tflite_tensor, nr_dims),
    FIELD(ombrel_tflite_tensor, dims),
    FIELD(ombrel_tflite_tensor, data_type),
    FIELD(ombrel_torch_tensor, data),
    FIELD(ombrel_torch_tensor, size),
    FIELD(ombrel_torch_tensor, owned),
    FIELD(ombrel_torch_tensor, nr_dims),
    FIELD(ombrel_torch_tensor, dims),
    FIELD(ombrel_torch_tensor, data_type),
    FIELD(ombrel_tf_node, name),
    FIELD(ombrel_tf_node, id),
    FIELD(ombrel_tf_buffer, data),
    FIELD(ombrel_tf_buffer, size),
    FIELD(ombrel_torch_buffer, data),
    FIELD(ombrel_torch_buffer, size),
    FIELD(ombrel_tf_status, error_code),
    FIELD(ombrel_tf_status, message),
    FIELD(ombrel_file, path),
    FIELD(ombrel_file, path_owned),
    FIELD(ombrel_file, data),
    FIELD(ombrel_file, size),
    FIELD(ombrel_shared_object, resource),
    FIELD(ombrel_shared_object, file),
    FIELD(ombrel_shared_object, plugin_data),
    FIELD(ombrel_single_model, resource),
    FIELD(ombrel_single_model, path),
    FIELD(ombrel_single_model, filename),
    FIELD(ombrel_single_model, file),
    FIELD(ombrel_single_model, plugin_data),
    FIELD(ombrel_tf_saved_model, resource),
    FIELD(ombrel_tf_saved_model, path),
    FIELD(ombrel_tf_saved_model, model),
    FIELD(ombrel_tf_saved_model, checkpoint),
    FIELD(ombrel_tf_saved_model, var_index),
    FIELD(ombrel_tf_saved_model, priv_),
};
/* Counted here because the header declares the array without a length, so sizeof cannot be applied
   to it elsewhere. */
const size_t ffi_c_field_count = sizeof(ffi_c_fields) / sizeof(ffi_c_fields[0]);

#define RECORD(record) \
  { #record, sizeof(struct record), _Alignof(struct record) }

/* Rows are compared by index with kCxxRecords, so both tables must keep the same order. */
const struct ffi_c_record ffi_c_records[] = {
    RECORD(list_entry),          RECORD(ombrel_plugin_info),    RECORD(ombrel_plugin),
    RECORD(ombrel_op),           RECORD(ombrel_session),        RECORD(ombrel_arg),
    RECORD(ombrel_arg_list),     RECORD(ombrel_prof_sample),    RECORD(ombrel_prof_region),
    RECORD(ombrel_tf_tensor),    RECORD(ombrel_tflite_tensor),  RECORD(ombrel_torch_tensor),
    RECORD(ombrel_tf_node),      RECORD(ombrel_tf_buffer),      RECORD(ombrel_torch_buffer),
    RECORD(ombrel_tf_status),    RECORD(ombrel_file),           RECORD(ombrel_shared_object),
    RECORD(ombrel_single_model), RECORD(ombrel_tf_saved_model),
};
const size_t ffi_c_record_count = sizeof(ffi_c_records) / sizeof(ffi_c_records[0]);

/* Takes void* so that the shared header need not declare the record. The caller sets dims first;
   data is left alone. */
void ffi_c_fill_tf_tensor(void* p) {
  struct ombrel_tf_tensor* t = p;
  t->size = 24;
  t->owned = true;
  t->nr_dims = -2;
  t->dims[0] = -1;
  /* The cast comes before the shift because 1 is an int, too narrow for a shift by 40. The result,
     1099511627776, does not fit a 32-bit element. */
  t->dims[1] = (int64_t)1 << 40;
  t->data_type = 0xFFFFFFFEu;
}

void ffi_c_fill_torch_tensor(void* p) {
  struct ombrel_torch_tensor* t = p;
  /* A bool field would store 1 here, so reading back 7 shows that the byte is kept as it is. */
  t->owned = 7;
  t->dims[0] = -1;
  t->dims[1] = 224;
}

void ffi_c_fill_prof_region(void* p) {
  struct ombrel_prof_region* r = p;
  r->name_owned = true;
  /* 8589934592 needs a 64-bit size_t; cut to 32 bits it would be 0. */
  r->nr_entries = (size_t)1 << 33;
  r->size = 3;
}

unsigned long long ffi_c_session_sum(const void* p) {
  const struct ombrel_session* s = p;
  /* The cast widens the sum before the addition, so a carry out of 32 bits is kept: 4294967295 + 9
     gives 4294967304, not 8. */
  return (unsigned long long)s->session_id + s->hint;
}
