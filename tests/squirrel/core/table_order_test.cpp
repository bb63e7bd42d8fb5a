// Table iteration follows the chained scatter table: node order, main
// position = hash & (N-1), collisions go to the free cursor from the top.
#include "core_fixture.h"

struct OrderCase {
    const char *script;   // builds table t
    const char *order;    // keys in foreach order
};

class TableOrder : public CoreTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TableOrder, ForeachVisitsNodesInOrder) {
    std::string src = std::string(GetParam().script) +
        "\nlocal s = \"\"; foreach (k, v in t) s += k + \",\"; print(s)";
    ASSERT_EQ(run(src), "");
    EXPECT_EQ(out(), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableOrder, ::testing::Values(
    // integers land on their own node
    OrderCase{"local t = {}; t[3] <- 1; t[1] <- 1; t[2] <- 1", "1,2,3,"},
    // the fourth key fills node 0, the cursor reaches it: grow to 8 in old node order
    OrderCase{"local t = {}; t[1] <- 1; t[2] <- 1; t[3] <- 1; t[4] <- 1", "1,2,3,4,"},
    // 5 collides with 1 (5 & 3 == 1) and takes the free node at the cursor (3)
    OrderCase{"local t = {}; t[1] <- 1; t[5] <- 1", "1,5,"},
    // 3 finds 5 out of its main position on node 3: 5 moves to the free node 2
    OrderCase{"local t = {}; t[1] <- 1; t[5] <- 1; t[3] <- 1", "1,5,3,"},
    // deleting shrinks back when few slots are left
    OrderCase{"local t = {}; for (local i = 0; i < 9; i++) t[i] <- 1; for (local i = 1; i < 8; i++) delete t[i]", "0,8,"},
    // "a" hashes to 128 (node 0 of 4), "b" to 131 (node 3)
    OrderCase{"local t = {}; t.b <- 1; t.a <- 1", "a,b,"},
    // a literal with 5 entries starts with 8 nodes
    OrderCase{"local t = { [7] = 1, [6] = 1, [5] = 1, [4] = 1, [3] = 1 }", "3,4,5,6,7,"}));
