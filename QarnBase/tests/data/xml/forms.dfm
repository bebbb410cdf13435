object Form1: TForm1
  object Customers: TTable
    TableName = 'cust.db'
    object CustomersIdCliente: TAutoIncField
      FieldName = 'IdCliente'
    end
    object CustomersTotal: TCurrencyField
      FieldKind = fkCalculated
      FieldName = 'Total'
      Calculated = True
    end
    object CustomersName: TStringField
      FieldName = 'Name'
      Size = 40
    end
    object CustomersAmount: TBCDField
      FieldKind = fkData
      FieldName = 'Amount'
    end
  end
  object Orders: TTable
    object OrdersId: TIntegerField
      FieldName = 'Id'
    end
  end
end
