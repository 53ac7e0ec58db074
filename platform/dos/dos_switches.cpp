// DOS's one switch of the programs themselves: "/?" asks for help.
#include "dos_services.h"

namespace dos {

Request RequestOf(const ShortText& firstWord)
{
    return TextEquals(firstWord, "/?") ? Request::Help : Request::None;
}

}  // namespace dos
