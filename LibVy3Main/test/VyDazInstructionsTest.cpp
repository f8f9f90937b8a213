// The instruction texts shown after a Genesis 1 to 8.1 export, compared byte for byte.

#include "VyTestSupport.hpp"

#include "daz/VyDazInstructions.hpp"

#include <gtest/gtest.h>

using namespace Vy;

// Pins the text a user reads after an export, from the folder and figure name builders up to the
// whole message for each Genesis generation. The expected strings are written out in full, so a
// changed space, line break or digit in a builder fails here. The tests share no state, and the
// library folders they pass are plain strings that need not exist.
TEST(DazInstructions, NameBuilders)
{
    // The generation is a plain number that goes straight into the folder name, with 81 for 8.1,
    // and the flag adds the letter: 2 with true gives Genesis2F, 81 with false gives Genesis81M.
    EXPECT_EQ(dazTextureDir(2, true), String8("Runtime\\Textures\\Veyrane\\Genesis2F\\"));
    EXPECT_EQ(dazTextureDir(81, false), String8("Runtime\\Textures\\Veyrane\\Genesis81M\\"));
    // Generation 1 breaks the pattern of the later names; the male text in the next test prints
    // this same name as the UV set to choose.
    EXPECT_EQ(dazFigureName(DazGenesisVer::g1, true), String8("Victoria 4"));
    EXPECT_EQ(dazFigureName(DazGenesisVer::g1, false), String8("Michael 4"));
    EXPECT_EQ(dazFigureName(DazGenesisVer::g2, true), String8("G2 Base Female"));
    EXPECT_EQ(dazFigureName(DazGenesisVer::g81, false), String8("G81 Base Male"));
}

TEST(DazInstructions, Genesis1MaleWithMapsExact)
{
    // The library folder is joined as it stands, so it has to end in a backslash. The morph path
    // has no gender part here, while the texture folder does (Genesis1M). The face name fills the
    // paths only; <name> in the surface list is literal text.
    EXPECT_EQ(
        exportInstructionsG1(false, "C:\\Lib\\", "Anna", true),
        String8("\nYour new morph has been saved here:\n\nC:\\Lib\\data\\DAZ 3D\\Genesis\\Base\\Morphs\\Veyrane\\"
                "Anna.dsf\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Basic Male mesh "
                "(Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis->Head\n 3. Your new control "
                "should appear under the group & name you gave it. Move to 1.\n 4. This control will NOT work "
                "correctly for the Genesis Basic Female mesh.\n\nYour new color maps have been saved here:\n\n"
                "C:\\Lib\\Runtime\\Textures\\Veyrane\\Genesis1M\\Anna\\Anna_*\n\nTo apply:\n\n 1. Expand: "
                "Surfaces -> Editor -> Genesis\n 2. Ensure that 'UV Set' is set to: Michael 4\n 3. Bind surfaces "
                "to images by selecting then clicking on the image icon in\n    'Diffuse Color' and choosing "
                "'browse':\n    Bind the following surfaces to the respective image:\n    1_* (Lip, Nostril, "
                "SkinFace) : <name>_face.jpg\n    2_* : <name>_torso.jpg\n    3_* : <name>_limbs.jpg\n    5_* : "
                "<name>_eyes.jpg"));
}

// With the last argument false the text stops after the morph section and keeps its two closing
// line breaks, the place where the map section would follow.
TEST(DazInstructions, MorphSectionsAloneWithoutMaps)
{
    // The slider wording belongs to the generation: "1.0" here, "1." for Genesis 1 and "100%" from
    // Genesis 3 on.
    EXPECT_EQ(
        exportInstructionsG2(true, "D:\\", "X", false),
        String8("\nYour new morph has been saved here:\n\nD:\\data\\DAZ 3D\\Genesis 2\\Female\\Morphs\\Veyrane\\X.dsf"
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 2 Base Female mesh "
                "(Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 2 Female->Head\n 3. Your new "
                "control should appear under the group & name you gave it. Move to 1.0\n\n"));
    EXPECT_EQ(
        exportInstructionsG3(false, "D:\\", "X", false),
        String8("\nYour new morph has been saved here:\n\nD:\\data\\DAZ 3D\\Genesis 3\\Male\\Morphs\\Veyrane\\X.dsf"
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 3 Male mesh "
                "(Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 3 Male->Head\n 3. Your new "
                "control should appear under the group & name you gave it. Move to 100%\n\n"));
    // An empty face name is not refused: the path simply ends in "\.dsf".
    EXPECT_EQ(
        exportInstructionsG8(true, "D:\\", "", false),
        String8("\nYour new morph has been saved here:\n\nD:\\data\\DAZ 3D\\Genesis 8\\Female\\Morphs\\Veyrane\\.dsf"
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 8 Basic Female mesh "
                "(Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 8 Female->Head\n 3. Your new "
                "control should appear under the group & name you gave it. Move to 100%\n\n"));
}

TEST(DazInstructions, Genesis81FemaleWithMapsExactAndGroupFolder)
{
    // The 8.1 morph lives in the Genesis 8 folder under "Female 8_1", not in a folder of its own.
    // The text is cut in two so that the texture folder between the halves can vary.
    String8 const morph =
        "\nYour new morph has been saved here:\n\nE:\\L\\data\\DAZ 3D\\Genesis 8\\Female "
        "8_1\\Morphs\\Veyrane\\Bo.dsf\n\n"
        "To apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 8.1 Basic Female mesh (Smart "
        "Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 8.1 Female->Head\n 3. Your new control should "
        "appear under the group & name you gave it. Move to 100%\n\nYour new color maps have been saved here:\n\n";
    String8 const rest =
        "Bo\\Bo_*\n\nTo apply:\n\n 1. Expand: Surfaces -> Editor -> Genesis 8.1 Female -> Surfaces\n 2. Bind surfaces "
        "to images by selecting, then clicking on the image icon in\n    'Base Color' and choosing 'browse':\n    Bind "
        "the following surfaces to the respective image:\n    Ears,EyeSocket,Face,Lips : <name>_face.jpg\n    "
        "Irises,Pupils,Sclera : <name>_eyes.jpg\n    Head : <name>_head.jpg\n    Body : <name>_body.jpg\n    Arms : "
        "<name>_arms.jpg\n    Legs : <name>_legs.jpg\n 3. Select Genesis 8.1 Female Tear -> Tear, and minimize the "
        "slider values of both\n    Refraction Weight and Cutout Opacity to get rid of the white eye lining.\n";
    EXPECT_EQ(exportInstructionsG81(true, "E:\\L\\", "Bo", true),
              morph + "E:\\L\\Runtime\\Textures\\Veyrane\\Genesis81F\\" + rest);
    // The group's slashes become backslashes, and /My/Set lands between the figure folder and the
    // face name. The morph path does not change with it.
    EXPECT_EQ(exportInstructionsG81(true, "E:\\L\\", "Bo", true, "/My/Set"),
              morph + "E:\\L\\Runtime\\Textures\\Veyrane\\Genesis81F\\My\\Set\\" + rest);
    // The general entry point has to pick the same text by version as the direct call without a
    // group.
    EXPECT_EQ(exportInstructions(DazGenesisVer::g81, true, "E:\\L\\", "Bo", true),
              exportInstructionsG81(true, "E:\\L\\", "Bo", true));
}
