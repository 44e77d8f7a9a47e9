#include "MenuCommands.h"

namespace zorvel::schema {

const std::vector<MenuCommand>& rightsCommands()
{
    static const std::vector<MenuCommand> list = {
        {"NGHDJ", "挂号登记"},
        {"NMZXYCF", "西医处方"},
        {"NMZZYCF", "中医处方"},
        {"NMZSF", "门诊收费"},
        {"NMZTF", "门诊退费"},
        {"NCFCX", "处方查询"},
        {"NTFCX", "退费查询"},
        {"NYFFY", "药房发药"},
        {"NYFTY", "药房退药"},
        {"NYPRK", "药品入库"},
        {"NYPTH", "药品退货"},
        {"NGHJKBB", "1、挂号交款报表"},
        {"NSFJKBB", "2、收费交款报表"},
        {"NYPRKTJBB", "3、药品入库统计报表"},
        {"NYFFYTJBB", "4、药房发药统计报表"},
        {"NYFKCTJBB", "5、药房库存统计报表"},
        {"NSRTJBB", "6、收入统计报表"},
        {"NYPRKCX", "入库查询"},
        {"NYPTHCX", "退货查询"},
        {"NYFKCCX", "药房库存查询"},
        {"NSFCX", "收费查询"},
        {"NZH_TFCX", "退费查询(综合查询)"},
        {"NGHCX", "挂号查询"},
        {"NTHCX", "退号查询"},
        {"NFYCX", "发药查询"},
        {"NTYCX", "退药查询"},
        {"NJBXXWH", "基本信息维护"},
        {"NCYZZXXWH", "常用住址信息维护"},
        {"NCYZDXXWH", "常用诊断信息维护"},
        {"NSJQL", "数据清理"},
        {"NDYBBSJ", "推送报表"},
        {"NTSCX", "推送程序"},
        {"NZCYYMC", "注册医院名称"},
    };
    return list;
}

} // namespace zorvel::schema
