// The host runtime's functions. None is defined in this library: they are resolved from the
// process that loads us (the host runtime, or testing/host in our own tests), so they keep
// default visibility even where everything else is hidden.
//
// Every function returning int answers 0 for success. Texts and data handed "over" become the
// host's and must come from malloc; the host releases them with free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ombrel/ffi.h"

#define OMBREL_HOST_API __attribute__((visibility("default")))

namespace ombrel::ffi {

extern "C" {

// Plugin registration, logging and profiling.
OMBREL_HOST_API int register_plugin_functions(ombrel_op* ops, size_t nr_ops);
OMBREL_HOST_API void slog_print(int level, int flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
OMBREL_HOST_API bool ombrel_prof_enabled(void);
// Prepares `region`; a null `name` leaves the name buffer empty.
OMBREL_HOST_API int ombrel_prof_region_init(ombrel_prof_region* region, const char* name);
OMBREL_HOST_API int ombrel_prof_regions_print_all(ombrel_prof_region* regions, size_t nr_regions);

// Sessions.
OMBREL_HOST_API int ombrel_sess_init(ombrel_session* sess, uint32_t flags);
OMBREL_HOST_API int ombrel_sess_free(ombrel_session* sess);
OMBREL_HOST_API int ombrel_sess_register(ombrel_session* sess, ombrel_resource* res);
OMBREL_HOST_API int ombrel_sess_unregister(ombrel_session* sess, ombrel_resource* res);

// Shared objects. The record is the caller's; `path` is borrowed for the call.
OMBREL_HOST_API int ombrel_shared_object_new(ombrel_shared_object* object, const char* path);
OMBREL_HOST_API int ombrel_shared_object_new_from_buffer(ombrel_shared_object* object,
                                                         const uint8_t* data, size_t len);
OMBREL_HOST_API const uint8_t* ombrel_shared_object_get(ombrel_shared_object* object, size_t* len);
OMBREL_HOST_API int64_t ombrel_shared_object_get_id(const ombrel_shared_object* object);
OMBREL_HOST_API int ombrel_shared_object_destroy(ombrel_shared_object* object);

// Single models. The record comes from ombrel_single_model_new; set_path takes `path` over.
OMBREL_HOST_API ombrel_single_model* ombrel_single_model_new(void);
OMBREL_HOST_API int ombrel_single_model_set_path(ombrel_single_model* model, char* path);
OMBREL_HOST_API int ombrel_single_model_set_file(ombrel_single_model* model, const char* filename,
                                                 const uint8_t* data, size_t len);
OMBREL_HOST_API int ombrel_single_model_register(ombrel_single_model* model);
OMBREL_HOST_API int64_t ombrel_single_model_get_id(const ombrel_single_model* model);
OMBREL_HOST_API const char* ombrel_single_model_get_path(const ombrel_single_model* model);
OMBREL_HOST_API const uint8_t* ombrel_single_model_get_file(const ombrel_single_model* model,
                                                            size_t* len);
OMBREL_HOST_API int ombrel_single_model_destroy(ombrel_single_model* model);

// TensorFlow saved models, the same way.
OMBREL_HOST_API ombrel_tf_saved_model* ombrel_tf_saved_model_new(void);
OMBREL_HOST_API int ombrel_tf_saved_model_set_path(ombrel_tf_saved_model* model, char* path);
OMBREL_HOST_API int ombrel_tf_saved_model_set_model(ombrel_tf_saved_model* model,
                                                    const uint8_t* data, size_t len);
OMBREL_HOST_API int ombrel_tf_saved_model_set_checkpoint(ombrel_tf_saved_model* model,
                                                         const uint8_t* data, size_t len);
OMBREL_HOST_API int ombrel_tf_saved_model_set_var_index(ombrel_tf_saved_model* model,
                                                        const uint8_t* data, size_t len);
OMBREL_HOST_API int ombrel_tf_saved_model_register(ombrel_tf_saved_model* model);
OMBREL_HOST_API int64_t ombrel_tf_saved_model_id(const ombrel_tf_saved_model* model);
OMBREL_HOST_API const char* ombrel_tf_saved_model_get_path(const ombrel_tf_saved_model* model);
OMBREL_HOST_API const uint8_t* ombrel_tf_saved_model_get_model(const ombrel_tf_saved_model* model,
                                                               size_t* len);
OMBREL_HOST_API const uint8_t* ombrel_tf_saved_model_get_checkpoint(
    const ombrel_tf_saved_model* model, size_t* len);
OMBREL_HOST_API const uint8_t* ombrel_tf_saved_model_get_var_index(
    const ombrel_tf_saved_model* model, size_t* len);
OMBREL_HOST_API int ombrel_tf_saved_model_destroy(ombrel_tf_saved_model* model);

// Tensors. The constructors copy the dimensions; set_data takes `data` over on success.
OMBREL_HOST_API ombrel_tf_tensor* ombrel_tf_tensor_new(int nr_dims, const int64_t* dims,
                                                       uint32_t type);
OMBREL_HOST_API int ombrel_tf_tensor_set_data(ombrel_tf_tensor* tensor, void* data, size_t size);
OMBREL_HOST_API ombrel_tflite_tensor* ombrel_tflite_tensor_new(int nr_dims, const int32_t* dims,
                                                               uint32_t type);
OMBREL_HOST_API int ombrel_tflite_tensor_set_data(ombrel_tflite_tensor* tensor, void* data,
                                                  size_t size);
OMBREL_HOST_API ombrel_torch_tensor* ombrel_torch_tensor_new(int nr_dims, const int32_t* dims,
                                                             uint32_t type);
OMBREL_HOST_API int ombrel_torch_tensor_set_data(ombrel_torch_tensor* tensor, void* data,
                                                 size_t size);

// TensorFlow nodes; ombrel_tf_node_new takes `name` over.
OMBREL_HOST_API ombrel_tf_node* ombrel_tf_node_new(char* name, int id);
OMBREL_HOST_API const char* ombrel_tf_node_get_name(const ombrel_tf_node* node);
OMBREL_HOST_API int ombrel_tf_node_get_id(const ombrel_tf_node* node);
OMBREL_HOST_API void ombrel_tf_node_destroy(ombrel_tf_node* node);

// Buffers. _new keeps `data` and _destroy releases it unless _take_data gave it back first.
OMBREL_HOST_API ombrel_tf_buffer* ombrel_tf_buffer_new(void* data, size_t size);
OMBREL_HOST_API void* ombrel_tf_buffer_get_data(const ombrel_tf_buffer* buffer, size_t* size);
OMBREL_HOST_API void* ombrel_tf_buffer_take_data(ombrel_tf_buffer* buffer, size_t* size);
OMBREL_HOST_API void ombrel_tf_buffer_destroy(ombrel_tf_buffer* buffer);
OMBREL_HOST_API ombrel_torch_buffer* ombrel_torch_buffer_new(uint8_t* data, size_t size);
OMBREL_HOST_API uint8_t* ombrel_torch_buffer_get_data(const ombrel_torch_buffer* buffer,
                                                      size_t* size);
OMBREL_HOST_API uint8_t* ombrel_torch_buffer_take_data(ombrel_torch_buffer* buffer, size_t* size);
OMBREL_HOST_API void ombrel_torch_buffer_destroy(ombrel_torch_buffer* buffer);

// Operations.
OMBREL_HOST_API int ombrel_genop(ombrel_session* sess, ombrel_arg* read, int nr_read,
                                 ombrel_arg* write, int nr_write);
OMBREL_HOST_API int ombrel_noop(ombrel_session* sess);
OMBREL_HOST_API int ombrel_image_classification(ombrel_session* sess, const void* img,
                                                uint8_t* out_text, uint8_t* out_imgname,
                                                size_t len_img, size_t len_out_text,
                                                size_t len_out_imgname);
OMBREL_HOST_API int ombrel_image_detection(ombrel_session* sess, const void* img,
                                           uint8_t* out_imgname, size_t len_img,
                                           size_t len_out_imgname);
OMBREL_HOST_API int ombrel_image_segmentation(ombrel_session* sess, const void* img,
                                              uint8_t* out_imgname, size_t len_img,
                                              size_t len_out_imgname);

OMBREL_HOST_API int ombrel_tf_session_load(ombrel_session* sess, ombrel_tf_saved_model* model,
                                           ombrel_tf_status* status);
OMBREL_HOST_API int ombrel_tf_session_run(ombrel_session* sess, const ombrel_tf_saved_model* model,
                                          const ombrel_tf_buffer* run_options,
                                          const ombrel_tf_node* in_nodes,
                                          const ombrel_tf_tensor* const* in, int nr_inputs,
                                          const ombrel_tf_node* out_nodes, ombrel_tf_tensor** out,
                                          int nr_outputs, ombrel_tf_status* status);
OMBREL_HOST_API int ombrel_tf_session_delete(ombrel_session* sess, ombrel_tf_saved_model* model,
                                             ombrel_tf_status* status);

OMBREL_HOST_API int ombrel_tflite_session_load(ombrel_session* sess, ombrel_single_model* model);
OMBREL_HOST_API int ombrel_tflite_session_run(ombrel_session* sess,
                                              const ombrel_single_model* model,
                                              const ombrel_tflite_tensor* const* in, int nr_inputs,
                                              ombrel_tflite_tensor** out, int nr_outputs,
                                              uint8_t* status);
OMBREL_HOST_API int ombrel_tflite_session_delete(ombrel_session* sess, ombrel_single_model* model);

OMBREL_HOST_API int ombrel_torch_jitload_forward(
    ombrel_session* sess, const ombrel_single_model* model, const ombrel_torch_buffer* run_options,
    const ombrel_torch_tensor* const* in, int nr_inputs, ombrel_torch_tensor** out, int nr_outputs);

}  // extern "C"

}  // namespace ombrel::ffi
