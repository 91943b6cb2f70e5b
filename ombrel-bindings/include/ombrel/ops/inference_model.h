// The inference interface shared by the TensorFlow, TensorFlow Lite and Torch models.
#pragma once

#include "ombrel/lib.h"
#include "ombrel/session.h"

namespace ombrel::ops {

// `Args` and `Res` are the framework's argument and result records; `LoadOut` is what a
// successful load gives back.
template <class Args, class Res, class LoadOut = void>
class InferenceModel {
 public:
  virtual ~InferenceModel() = default;
  virtual Result<LoadOut> load(session::Session& sess) = 0;
  virtual Result<Res> run(session::Session& sess, const Args& args) = 0;
  virtual Result<void> unload(session::Session& sess) = 0;
};

}  // namespace ombrel::ops
