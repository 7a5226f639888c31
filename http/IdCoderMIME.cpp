/*
 * Sets up the 3-to-4 encoder for Base64, with "=" as fill.
 */
#include "http/IdCoderMIME.h"

TIdEncoderMIME::TIdEncoderMIME(TComponent* AOwner) : TIdEncoder3to4(AOwner, Base64Alphabet) {
  FillChar = '=';
}
