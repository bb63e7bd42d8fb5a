// The cartridge families whose firmware the reader can run. init_family finds
// the reader, recognises its family by the first 12 characters of the
// identity label, sends the family's init command and fills FamilyOps.
#ifndef UPDATER_FAMILIES_H
#define UPDATER_FAMILIES_H

#include <cstdint>

namespace ravflash {

struct FamilyOperations {
    uint32_t baseAddress;
    uint32_t vectorAddress;
    uint32_t (*read)(uint32_t address, void *dst, uint32_t length);
    uint32_t (*write)(uint32_t address, const void *src, uint32_t length);
    uint32_t (*setOption)(int value);
    void (*showCartInfo)();
    void (*disassemble)(const void *src, uint32_t position);
    void (*spare)();
};

// The family operations of the reader last initialised. Before the first
// init_family every slot is null; afterwards each holds a family's operation
// or one of the not-ready stubs.
extern FamilyOperations FamilyOps;

// letter 0 scans the drives, any other letter probes that drive only; flag is
// handed to the FC2 family's init. 1 when a family was recognised.
int init_family(char letter, int flag);

// Not-ready stubs, the slots' defaults: each prints two lines asking to
// initialise the device first. One overload for each slot's signature.
uint32_t device_not_ready_io(uint32_t address, void *dst, uint32_t length);
uint32_t device_not_ready_io(uint32_t address, const void *src, uint32_t length);
uint32_t device_not_ready_option(int value);
void device_not_ready();
void device_not_ready(const void *src, uint32_t position);

// Init operations: the bytes written by the (last) init command.
int gbx_init();
int n64_init();
int sfc_init();
int pce_init();
int nes_init(int flag);

// Read operations: the result of the data-file read.
uint32_t linear_read(uint32_t address, void *dst, uint32_t length);
uint32_t gbx_read(uint32_t address, void *dst, uint32_t length);
uint32_t n64_read(uint32_t address, void *dst, uint32_t length);
uint32_t sfc_read(uint32_t address, void *dst, uint32_t length);

// Write operations: the bytes written; all sectors go in one write.
uint32_t no_write(uint32_t address, const void *src, uint32_t length);
uint32_t fc_write_block(uint32_t address, const void *src, uint32_t length);
uint32_t nes_write_bytes(uint32_t address, const void *src, uint32_t length);
uint32_t pce_write_bytes(uint32_t address, const void *src, uint32_t length);
uint32_t sfc_write_bytes(uint32_t address, const void *src, uint32_t length);

uint32_t nes_set_option(int value);
// Asks the cartridge for its MISC byte and prints it with IRQ, VRAM/CS and
// mirroring; prints an error in red instead when the reply cannot be read.
void nes_show_cart_info();

}  // namespace ravflash

#endif
