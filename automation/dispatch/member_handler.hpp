// Handlers made from member functions, so a member table names the function
// that runs each entry instead of carrying a hand-written adapter for it.
//
//   Bind<&Object::AddField>({"AddField", InvokeKind::kMethod, 0x60030020, kParams, ...})
//
// gives the entry a handler that takes each argument out of its variant,
// calls the function, then writes the final value of every by-reference
// argument back (only when the function returns: one that throws leaves the
// caller's arguments as they were), and wraps the result. Bind also checks,
// while compiling, that the entry's declared parameters and result are the
// function's: a table that declares a 16-bit parameter the function takes as
// text, or one parameter too few, does not build.
//
// The function's parameter types say how each argument passes:
//   int16_t&, int32_t&, std::string&   kI2, kI4, kText, by reference (a copy
//                                      goes in, its final value comes back)
//   int16_t, int32_t                   kI2, kI4, by value
//   const Variant&                     kVariant, by value (read in place)
//   Variant&                           kVariant, by reference (changed in place)
// and its result type: void, int16_t, int32_t, std::string or Variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "automation/dispatch/member.hpp"

namespace tessel::dispatch {
namespace member_handler {

// How a parameter of type P is passed from its argument. Holder keeps what
// the function receives between taking it and writing it back.
template <class P>
struct Pass;  // no definition: a parameter type the dispatch layer cannot pass

template <class T, ValueType Type, bool ByRef>
struct PassCopy {
  static constexpr ValueType kType = Type;
  static constexpr bool kByRef = ByRef;
  using Holder = T;
  static Holder Take(const Variant& v) {
    if constexpr (Type == ValueType::kI2) {
      return v.i2();
    } else if constexpr (Type == ValueType::kI4) {
      return v.i4();
    } else {
      return v.text();
    }
  }
  static T& Use(Holder& h) { return h; }
  static void WriteBack(Variant& v, Holder& h) {
    if constexpr (ByRef) v = Variant(std::move(h));
  }
};

template <>
struct Pass<int16_t&> : PassCopy<int16_t, ValueType::kI2, true> {};
template <>
struct Pass<int32_t&> : PassCopy<int32_t, ValueType::kI4, true> {};
template <>
struct Pass<std::string&> : PassCopy<std::string, ValueType::kText, true> {};
template <>
struct Pass<int16_t> : PassCopy<int16_t, ValueType::kI2, false> {};
template <>
struct Pass<int32_t> : PassCopy<int32_t, ValueType::kI4, false> {};

// A variant argument is handed over itself: what the function changes is
// what the caller gets back.
template <class V, bool ByRef>
struct PassInPlace {
  static constexpr ValueType kType = ValueType::kVariant;
  static constexpr bool kByRef = ByRef;
  using Holder = Variant*;
  static Holder Take(Variant& v) { return &v; }
  static V& Use(Holder h) { return *h; }
  static void WriteBack(Variant&, Holder) {}
};

template <>
struct Pass<const Variant&> : PassInPlace<const Variant, false> {};
template <>
struct Pass<Variant&> : PassInPlace<Variant, true> {};

template <class R>
constexpr ValueType ResultType() {
  if constexpr (std::is_void_v<R>) {
    return ValueType::kVoid;
  } else if constexpr (std::is_same_v<R, int16_t>) {
    return ValueType::kI2;
  } else if constexpr (std::is_same_v<R, int32_t>) {
    return ValueType::kI4;
  } else if constexpr (std::is_same_v<R, std::string>) {
    return ValueType::kText;
  } else {
    static_assert(std::is_same_v<R, Variant>, "a result type the dispatch layer cannot return");
    return ValueType::kVariant;
  }
}

// The object, result and parameters of a member function pointer.
template <class F>
struct Signature;

template <class T, class R, class... P, bool NoExcept>
struct Signature<R (T::*)(P...) noexcept(NoExcept)> {
  using Object = T;
  using Result = R;
  using Params = std::tuple<P...>;
};
template <class T, class R, class... P, bool NoExcept>
struct Signature<R (T::*)(P...) const noexcept(NoExcept)> {
  using Object = const T;
  using Result = R;
  using Params = std::tuple<P...>;
};

template <auto Member, class... P, size_t... I>
Variant Call(void* object, std::span<Variant> args, std::tuple<P...>*, std::index_sequence<I...>) {
  using S = Signature<decltype(Member)>;
  auto& self = *static_cast<typename S::Object*>(object);
  std::tuple<typename Pass<P>::Holder...> held{Pass<P>::Take(args[I])...};
  if constexpr (std::is_void_v<typename S::Result>) {
    (self.*Member)(Pass<P>::Use(std::get<I>(held))...);
    (Pass<P>::WriteBack(args[I], std::get<I>(held)), ...);
    return {};
  } else {
    Variant result((self.*Member)(Pass<P>::Use(std::get<I>(held))...));
    (Pass<P>::WriteBack(args[I], std::get<I>(held)), ...);
    return result;
  }
}

template <class... P>
consteval bool SameParams(std::span<const ParamDesc> declared, std::tuple<P...>*) {
  if (declared.size() != sizeof...(P)) return false;
  const ValueType types[] = {Pass<P>::kType..., ValueType::kVoid};
  const bool byRef[] = {Pass<P>::kByRef..., false};
  for (size_t i = 0; i < declared.size(); ++i) {
    if (declared[i].type != types[i] || declared[i].byRef != byRef[i]) return false;
  }
  return true;
}

}  // namespace member_handler

// The handler of an entry that runs `Member` on the object (see the top).
template <auto Member>
Variant MemberHandler(void* object, std::span<Variant> args) {
  using Params = typename member_handler::Signature<decltype(Member)>::Params;
  return member_handler::Call<Member>(object, args, static_cast<Params*>(nullptr),
                                      std::make_index_sequence<std::tuple_size_v<Params>>());
}

// `entry` with the handler of `Member`, once its declared parameters and
// result are found to be the function's.
template <auto Member>
consteval MemberDesc Bind(MemberDesc entry) {
  using S = member_handler::Signature<decltype(Member)>;
  if (!member_handler::SameParams(entry.params, static_cast<typename S::Params*>(nullptr))) {
    throw "the entry's parameters are not the member function's";
  }
  if (entry.result != member_handler::ResultType<typename S::Result>()) {
    throw "the entry's result is not the member function's";
  }
  entry.handler = &MemberHandler<Member>;
  return entry;
}

}  // namespace tessel::dispatch
