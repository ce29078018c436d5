/* dll_client.c - a small Windows client of zefseg32.dll.
 *
 * Loads the DLL at run time, looks up the ten exports by their undecorated
 * names and calls them through callee-cleans function pointers, as a
 * recognition application does, and has the grey skew detector call back
 * into it.  A wrong calling convention or a missing name makes it fail.
 * It is built twice: with the compiler's usual default convention and with
 * stdcall as the default (-mrtd), under which only the header's
 * ZEFSEG_CALLBACK keeps the progress callback in the C convention the
 * library calls it with.  Exit code 0 when every check passes. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "zefseg32.h"

typedef int32_t(__stdcall* LayoutFn)(LayoutParams*);
typedef int32_t(__stdcall* LineInfoFn)(ZefsegRows, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t);
typedef int32_t(__stdcall* CountFn)(void);
typedef int32_t(__stdcall* InfoFn)(int32_t, ZefsegRect*, float*, uint8_t*);
typedef int32_t(__stdcall* BlockFn)(int32_t, ZefsegRect*, int32_t*);
typedef int32_t(__stdcall* DetectFn)(SkewParams*);
typedef double(__stdcall* AngleFn)(void);
typedef int32_t(__stdcall* ShearFn)(ShearParams*);
typedef int32_t(__stdcall* EraseFn)(uint8_t**, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, int32_t);
typedef int32_t(__stdcall* CheckFn)(CheckTextParams*);

#define W 320
#define H 200
#define STRIDE (((W + 31) / 32) * 4)
static uint8_t pixels[H][STRIDE];
static uint8_t* rows[H];
static int failures = 0;

static void Expect(int ok, const char* what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

/* A grey page (ink 0, paper 255) for the progress callback. */
#define GW 640
#define GH 480
static uint8_t grey[GH][GW];
static uint8_t* greyRows[GH];
static int32_t progressCalls = 0;
static int32_t progressBadData = 0;

static void ZEFSEG_CALLBACK OnProgress(int32_t stage, int32_t step, int32_t userData) {
    ++progressCalls;
    if (userData != 4711 || stage < 0 || stage > 2 || step < 0) ++progressBadData;
}

static void DrawGreyPage(void) {
    int x, y;
    for (y = 0; y < GH; ++y) {
        greyRows[y] = grey[y];
        for (x = 0; x < GW; ++x) grey[y][x] = (uint8_t)((((y + x / 40) / 6) % 4 == 0) ? 0 : 255);
    }
}

static void DrawPage(void) {
    int x, y, i;
    memset(pixels, 0, sizeof pixels);
    for (y = 0; y < H; ++y) rows[y] = pixels[y];
    /* Three rows of square glyphs and a frame. */
    for (i = 0; i < 3; ++i)
        for (x = 20; x < 300; x += 14)
            for (y = 40 + i * 40; y < 52 + i * 40; ++y) {
                int k;
                for (k = x; k < x + 10; ++k) pixels[y][k >> 3] |= (uint8_t)(0x80 >> (k & 7));
            }
    for (x = 5; x < 315; ++x) {
        pixels[10][x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        pixels[190][x >> 3] |= (uint8_t)(0x80 >> (x & 7));
    }
}

int __cdecl main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "zefseg32.dll";
    HMODULE dll = LoadLibraryA(path);
    if (dll == NULL) {
        printf("FAIL: cannot load %s\n", path);
        return 1;
    }
    LayoutFn autoLayout = (LayoutFn)(void*)GetProcAddress(dll, "AutoLayout");
    LineInfoFn autoLineInfo = (LineInfoFn)(void*)GetProcAddress(dll, "AutoLineInfo");
    CountFn lineCount = (CountFn)(void*)GetProcAddress(dll, "GetTextLineCount");
    InfoFn lineInfo = (InfoFn)(void*)GetProcAddress(dll, "GetTextLineInfo");
    BlockFn lineBlock = (BlockFn)(void*)GetProcAddress(dll, "GetTextLineBlock");
    DetectFn autoDetect = (DetectFn)(void*)GetProcAddress(dll, "AutoDetect");
    AngleFn skewAngle = (AngleFn)(void*)GetProcAddress(dll, "AutoDetectSkewAngle");
    ShearFn adjustSkew = (ShearFn)(void*)GetProcAddress(dll, "AdjustSkew");
    EraseFn eraseLine = (EraseFn)(void*)GetProcAddress(dll, "AutoEraseLine");
    CheckFn checkText = (CheckFn)(void*)GetProcAddress(dll, "CheckAutoText");
    if (!autoLayout || !autoLineInfo || !lineCount || !lineInfo || !lineBlock || !autoDetect ||
        !skewAngle || !adjustSkew || !eraseLine || !checkText) {
        printf("FAIL: an export is missing\n");
        return 1;
    }

    int round;
    int32_t greyStatus = -1;
    double greyAngle = 0.0;
    DrawGreyPage();
    for (round = 0; round < 100; ++round) { /* a wrong convention unbalances the stack */
        LayoutRegion regions[64];
        LayoutParams lp;
        SkewParams sp;
        ShearParams shear;
        CheckTextParams ct;
        ZefsegRect box;
        float score;
        uint8_t kind;
        int32_t count = -5;
        DrawPage();

        memset(&lp, 0, sizeof lp);
        lp.width = W;
        lp.height = H;
        lp.bitsPerPixel = 1;
        lp.rows = rows;
        lp.xDpi = lp.yDpi = 300;
        lp.regionCapacity = 64;
        lp.regions = regions;
        lp.mode = 1;
        Expect(autoLayout(&lp) == 0, "AutoLayout succeeds");
        Expect(lp.regionCount >= 0 && lp.regionCount <= 64, "AutoLayout count in range");
        lp.bitsPerPixel = 8;
        Expect(autoLayout(&lp) == 2, "AutoLayout refuses 8 bits");

        Expect(autoLineInfo(rows, W, H, 0, 0, W, H, 300) == 0,
               "AutoLineInfo succeeds");
        Expect(lineCount() >= 0, "GetTextLineCount");
        Expect(lineInfo(-1, &box, &score, &kind) == -1, "GetTextLineInfo(-1)");
        Expect(lineBlock(lineCount(), NULL, &count) == -1 && count == -5, "GetTextLineBlock(count)");

        memset(&sp, 0, sizeof sp);
        sp.width = W;
        sp.height = H;
        sp.bitsPerPixel = 1;
        sp.rows = rows;
        sp.angle = 99.0;
        Expect(autoDetect(&sp) == 0 && sp.angle < 90.0, "AutoDetect 1 bit");
        sp.bitsPerPixel = 4;
        Expect(autoDetect(&sp) == 2, "AutoDetect refuses 4 bits");

        /* The grey detector reports its stages through the callback; the
         * same page gives the same answer every round. */
        memset(&sp, 0, sizeof sp);
        sp.width = GW;
        sp.height = GH;
        sp.bitsPerPixel = 8;
        sp.rows = greyRows;
        sp.userData = 4711;
        sp.progress = OnProgress;
        progressCalls = 0;
        {
            int32_t r = autoDetect(&sp);
            Expect(r == 0 || r == 29, "AutoDetect 8 bits status");
            if (round == 0) {
                greyStatus = r;
                greyAngle = sp.angle;
            }
            Expect(r == greyStatus && (r != 0 || sp.angle == greyAngle),
                   "AutoDetect 8 bits gives the same answer every time");
        }
        Expect(progressCalls >= 10, "the progress callback is called for every window");
        Expect(progressBadData == 0, "the progress callback gets stage, step and userData");
        Expect(skewAngle() == skewAngle(), "AutoDetectSkewAngle");

        shear.width = W;
        shear.height = H;
        shear.rows = rows;
        shear.shift = 0;
        Expect(adjustSkew(&shear) == 3, "AdjustSkew refuses shift 0");
        shear.shift = 4;
        Expect(adjustSkew(&shear) == 0, "AdjustSkew shears");

        Expect(eraseLine(rows, W, H, 0, 0, 0, W - 1, H - 1) == 0, "AutoEraseLine");

        memset(&ct, 0, sizeof ct);
        ct.rows = rows;
        ct.left = 10;
        ct.top = 30;
        ct.right = 310;
        ct.bottom = 170;
        {
            int32_t r = checkText(&ct);
            Expect(r == 0 || r == 29 || r == 4, "CheckAutoText status");
        }
    }
    FreeLibrary(dll);
    if (failures == 0) printf("zefseg32.dll: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
