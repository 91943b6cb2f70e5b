/*
 * Checks that the C++ declarations of the host records agree with the C ones in layout, in initial
 * state and in the values they carry. Two tables built here from the C++ types are compared with
 * the tables exported by the C side: fields are looked up by name, records by position. Further
 * tests check that the zeroing helpers clear whole records, that an initialised list head links to
 * itself, and that values written in one language are read unchanged in the other.
 */
#include "ombrel/ffi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "ffi_layout.h"

namespace ombrel::ffi {
namespace {

// The names are string views so that == compares characters; the C rows hold plain char pointers,
// which convert for the comparison.
struct CxxField {
  std::string_view record;
  std::string_view field;
  size_t offset;
  size_t size;
};

// The record name is stringised as written, without its namespace, so it matches the text from the
// C macro. C++ allows sizeof(record::field) without an object.
#define FIELD(record, field) \
  CxxField { #record, #field, offsetof(record, field), sizeof(record::field) }

const CxxField kCxxFields[] = {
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
#undef FIELD

struct CxxRecord {
  std::string_view record;
  size_t size;
  size_t align;
};

#define RECORD(record) \
  CxxRecord { #record, sizeof(record), alignof(record) }

// Keep the order of ffi_c_records: the size test walks both tables with one index.
const CxxRecord kCxxRecords[] = {
    RECORD(list_entry),          RECORD(ombrel_plugin_info),    RECORD(ombrel_plugin),
    RECORD(ombrel_op),           RECORD(ombrel_session),        RECORD(ombrel_arg),
    RECORD(ombrel_arg_list),     RECORD(ombrel_prof_sample),    RECORD(ombrel_prof_region),
    RECORD(ombrel_tf_tensor),    RECORD(ombrel_tflite_tensor),  RECORD(ombrel_torch_tensor),
    RECORD(ombrel_tf_node),      RECORD(ombrel_tf_buffer),      RECORD(ombrel_torch_buffer),
    RECORD(ombrel_tf_status),    RECORD(ombrel_file),           RECORD(ombrel_shared_object),
    RECORD(ombrel_single_model), RECORD(ombrel_tf_saved_model),
};
#undef RECORD

TEST(FfiLayoutTest, EveryFieldSitsWhereTheCCompilerPutsIt) {
  // The loop below only looks up C++ rows on the C side. Equal counts, with no row listed twice,
  // mean that no C row is left over either.
  ASSERT_EQ(ffi_c_field_count, std::size(kCxxFields));
  for (const CxxField& f : kCxxFields) {
    // The comparisons below print bare numbers, so the trace adds which field failed, for example
    // "ombrel_session.hint".
    SCOPED_TRACE(std::string(f.record) + "." + std::string(f.field));
    const ffi_c_field* c = nullptr;
    for (size_t i = 0; i < ffi_c_field_count; ++i) {
      if (f.record == ffi_c_fields[i].record && f.field == ffi_c_fields[i].field) {
        c = &ffi_c_fields[i];
      }
    }
    // A fatal check, because c is dereferenced next.
    ASSERT_NE(c, nullptr) << "not declared on the C side";
    EXPECT_EQ(f.offset, c->offset);
    EXPECT_EQ(f.size, c->size);
  }
}

TEST(FfiLayoutTest, EveryRecordHasTheCSizeAndAlignment) {
  // Fatal, because the loop indexes both tables up to the C count and would run past a shorter C++
  // one.
  ASSERT_EQ(ffi_c_record_count, std::size(kCxxRecords));
  for (size_t i = 0; i < ffi_c_record_count; ++i) {
    SCOPED_TRACE(kCxxRecords[i].record);
    // Checked first so that tables in a different order show up as differing names, not just as
    // puzzling sizes.
    EXPECT_EQ(kCxxRecords[i].record, ffi_c_records[i].record);
    EXPECT_EQ(kCxxRecords[i].size, ffi_c_records[i].size);
    EXPECT_EQ(kCxxRecords[i].align, ffi_c_records[i].align);
  }
}

// Every byte of a value-initialised record is zero, padding included.
template <class T>
bool all_zero(const T& v) {
  unsigned char bytes[sizeof(T)];
  // Copied out as raw bytes because padding has no field through which it could be read.
  std::memcpy(bytes, &v, sizeof(T));
  for (unsigned char b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

TEST(FfiDefaultTest, RecordsStartZeroFilled) {
  // The argument serves only to pass a type: callers give a null pointer, which is never followed,
  // and T is what it would point at.
  auto check = [](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    SCOPED_TRACE(typeid(T).name());
    // Over memory that held something else, padding included.
    alignas(T) unsigned char storage[sizeof(T)];
    // Any non-zero pattern would do: a byte that zero_fill skipped would otherwise be zero by
    // chance and pass.
    std::memset(storage, 0xA5, sizeof storage);
    // Built in place over the pattern. The field initialisers need not touch padding, so the check
    // below depends on zero_fill. The object lives in the local array and must not be deleted.
    T* v = new (storage) T;
    zero_fill(*v);
    EXPECT_TRUE(all_zero(*v));
    // The same check for a record from the heap, which the test owns and deletes.
    T* heap = new_zeroed<T>();
    EXPECT_TRUE(all_zero(*heap));
    delete heap;
  };
  // With 8-byte pointers each of these six records has padding; in ombrel_tf_status, for instance,
  // seven bytes lie between error_code and message.
  check(static_cast<ombrel_session*>(nullptr));
  check(static_cast<ombrel_tf_status*>(nullptr));
  check(static_cast<ombrel_shared_object*>(nullptr));
  check(static_cast<ombrel_plugin_info*>(nullptr));
  check(static_cast<ombrel_prof_region*>(nullptr));
  check(static_cast<ombrel_tf_tensor*>(nullptr));

  // The field initialisers alone give every field its zero value.
  ombrel_plugin_info info;
  // This record has gone through neither zero_fill nor new_zeroed, so the values come from the
  // declaration itself.
  EXPECT_EQ(info.name, nullptr);
  EXPECT_EQ(info.init, nullptr);
  EXPECT_EQ(info.resource_destroy, nullptr);
  EXPECT_FALSE(info.is_virtio);
  EXPECT_EQ(info.type_, 0u);
  ombrel_tf_tensor t;
  EXPECT_EQ(t.data, nullptr);
  EXPECT_EQ(t.size, 0u);
  EXPECT_FALSE(t.owned);
  EXPECT_EQ(t.nr_dims, 0);
  EXPECT_EQ(t.dims, nullptr);
  EXPECT_EQ(t.data_type, 0u);
}

TEST(FfiListTest, EmptyHeadPointsAtItself) {
  ombrel_plugin plugin;
  EXPECT_FALSE(list_is_empty(plugin.entry));  // zero-filled is not yet the empty list
  // An empty head stores its own address, so it has to be initialised where it will stay; a copy
  // would still point at the original.
  list_init_empty(plugin.entry);
  // The two heads in one plugin are independent, and each needs its own call.
  list_init_empty(plugin.ops);
  EXPECT_EQ(plugin.entry.next, &plugin.entry);
  EXPECT_EQ(plugin.entry.prev, &plugin.entry);
  EXPECT_TRUE(list_is_empty(plugin.entry));
  EXPECT_TRUE(list_is_empty(plugin.ops));
}

TEST(FfiValueTest, RecordsFilledByCReadBackInCxx) {
  // Signed and wide values, so that a field of the wrong signedness or width shows.
  int64_t tf_dims[2] = {0, 0};
  ombrel_tf_tensor tf;
  // Set before the call, since the C side writes through this pointer. The assignment also
  // compiles only if dims points at int64_t in C++.
  tf.dims = tf_dims;
  ffi_c_fill_tf_tensor(&tf);
  EXPECT_EQ(tf.size, 24u);
  EXPECT_TRUE(tf.owned);
  EXPECT_EQ(tf.nr_dims, -2);
  // If the C side wrote 32-bit elements, both would land in the first slot: on a little-endian
  // machine the array would read 4294967295 and 0 instead of -1 and 1099511627776.
  EXPECT_EQ(tf_dims[0], -1);
  EXPECT_EQ(tf_dims[1], int64_t{1} << 40);
  EXPECT_EQ(tf.data_type, 0xFFFFFFFEu);

  int32_t torch_dims[2] = {0, 0};
  ombrel_torch_tensor torch;
  // The int32_t array plays the same part here: the pointer type is checked by the compiler, the
  // element width by the two values read back.
  torch.dims = torch_dims;
  ffi_c_fill_torch_tensor(&torch);
  // A bool on either side would turn the 7 into 1.
  EXPECT_EQ(torch.owned, 7u);
  EXPECT_EQ(torch_dims[0], -1);
  EXPECT_EQ(torch_dims[1], 224);

  ombrel_prof_region region;
  ffi_c_fill_prof_region(&region);
  EXPECT_TRUE(region.name_owned);
  // A value above 32 bits shows that the whole width of the count is carried over.
  EXPECT_EQ(region.nr_entries, size_t{1} << 33);
  EXPECT_EQ(region.size, 3u);

  ombrel_session sess;
  // The opposite direction: C++ writes and C reads. The largest 32-bit identifier makes the sum
  // exceed 32 bits, so the expected 4294967304 also needs the addition in C to be done in 64.
  sess.session_id = 0xFFFFFFFF;
  sess.hint = 9;
  EXPECT_EQ(ffi_c_session_sum(&sess), 0xFFFFFFFFull + 9);
}

}  // namespace
}  // namespace ombrel::ffi
