// The demo cartridge ROM of the media room, sized for a test.
#include "support/demo_rom.h"

#include "media/cart_image.h"

namespace support {

Bytes demo_rom(size_t size)
{
    democart::DemoCartLayout layout;
    layout.romSize = size;
    return democart::make_demo_rom(layout);
}

}  // namespace support
