// What a call raised, in forms a test can compare: the message of an expected class, the class and
// message of whatever was raised, or the exception itself for a look at its fields. Each reports a
// failure when nothing was raised; an exception of another class passes through and fails the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

// The text OutcomeOf gives for an exception of class E with AMessage.
template <class E>
std::string Raised(std::string_view AMessage) {
  return std::string(typeid(E).name()) + ": " + std::string(AMessage);
}

// "done" when ACall returns, else the class and message of the exception it raised.
template <class Call>
std::string OutcomeOf(Call&& ACall) {
  try {
    ACall();
    return "done";
  } catch (const Exception& e) {
    return std::string(typeid(e).name()) + ": " + e.Message;
  }
}

// The exception of class E that ACall raised; none, with a test failure, when it raised nothing.
template <class E, class Call>
std::optional<E> Caught(Call&& ACall) {
  try {
    ACall();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "no " << typeid(E).name() << " raised";
  return std::nullopt;
}

// The message of the exception of class E that ACall raised, or "no <class> raised".
template <class E = EIdException, class Call>
std::string MessageOf(Call&& ACall) {
  try {
    ACall();
  } catch (const E& e) {
    return e.Message;
  }
  return std::string("no ") + typeid(E).name() + " raised";
}

template <class Call>
std::string ConvertErrorOf(Call&& ACall) {
  return MessageOf<EConvertError>(std::forward<Call>(ACall));
}
