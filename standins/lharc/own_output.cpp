#include "own_output.h"

#include "dos_services.h"

namespace {

ByteFile* output;
dos::FileIdentity outputIdentity;

// The end rescue: through the platform's calls, letting what fails pass.
void EraseOwnOutput()
{
    if (output == nullptr) return;
    if (output->open) dos::Close(output->handle);
    output->open = false;
    dos::EraseIfSame(output->name, outputIdentity);
    output = nullptr;
}

}  // namespace

bool CreateOwnOutput(ByteFile& file)
{
    if (CreateNewFile(file) != 0) return false;
    output = &file;
    outputIdentity = dos::FileIdentity{0, 0};
    SetEndRescue(EraseOwnOutput);
    // An identity the host cannot give stays zero: then nothing is erased.
    dos::IdentityOf(file.handle, outputIdentity);
    return true;
}

void KeepOwnOutput(ByteFile& file)
{
    CloseFile(file);
    SetEndRescue(nullptr);
    output = nullptr;
}
